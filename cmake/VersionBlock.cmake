# scales_embed_version_block(<target>
#     [FILE_VERSION <text>]        default: the top-level project's version; FILE_VERSION "" stores empty text
#     [SPECIAL_BUILD <text>]       stored only when given
#     [TRANSLATION <8 hex digits>] language then code page; default 041904E3 (Russian, code page 1251)
#     [NO_TRANSLATION]             leave out the translation table
#     [STRINGS <key> <value> ...]) further string values
#
# Places the version block in the ".scales_version" section of an executable target. The block
# is generated as a C++ array with the section attribute and compiled into the target itself,
# not into a static library, so the linker always keeps it. Its layout is the one that
# about/VersionBlock.h reads.
include_guard(GLOBAL)

# Appends the little-endian bytes of number to the hex string in out_var.
function(_scales_vb_le out_var number bytes)
    set(hex "${${out_var}}")
    math(EXPR last "${bytes} - 1")
    foreach(i RANGE 0 ${last})
        math(EXPR byte "(${number} >> (8 * ${i})) & 255" OUTPUT_FORMAT HEXADECIMAL)
        string(SUBSTRING "${byte}" 2 -1 digits)
        string(LENGTH "${digits}" len)
        if(len EQUAL 1)
            set(digits "0${digits}")
        endif()
        string(APPEND hex "${digits}")
    endforeach()
    set(${out_var} "${hex}" PARENT_SCOPE)
endfunction()

# Appends one entry: path (text) and value (hex digits) to the body in out_var, counts it.
function(_scales_vb_entry out_var count_var path value_hex)
    set(body "${${out_var}}")
    string(LENGTH "${path}" path_len)
    string(LENGTH "${value_hex}" value_digits)
    math(EXPR value_len "${value_digits} / 2")
    _scales_vb_le(body ${path_len} 2)
    _scales_vb_le(body ${value_len} 4)
    string(HEX "${path}" path_hex)
    string(APPEND body "${path_hex}${value_hex}")
    math(EXPR count "${${count_var}} + 1")
    set(${out_var} "${body}" PARENT_SCOPE)
    set(${count_var} ${count} PARENT_SCOPE)
endfunction()

function(scales_embed_version_block target)
    cmake_parse_arguments(PARSE_ARGV 1 VB "NO_TRANSLATION" "FILE_VERSION;SPECIAL_BUILD;TRANSLATION" "STRINGS")
    if(VB_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "scales_embed_version_block: unexpected arguments ${VB_UNPARSED_ARGUMENTS}")
    endif()

    # cmake_parse_arguments drops an empty value, yet FILE_VERSION "" and SPECIAL_BUILD "" mean
    # "store empty text": look at the arguments themselves for those two.
    set(file_version "${CMAKE_PROJECT_VERSION}")
    set(has_special_build FALSE)
    math(EXPR last_arg "${ARGC} - 1")
    foreach(i RANGE 1 ${last_arg})
        math(EXPR next "${i} + 1")
        if(next LESS ARGC)
            if("${ARGV${i}}" STREQUAL "FILE_VERSION")
                set(file_version "${ARGV${next}}")
            elseif("${ARGV${i}}" STREQUAL "SPECIAL_BUILD")
                set(has_special_build TRUE)
                set(special_build "${ARGV${next}}")
            endif()
        endif()
    endforeach()
    if(NOT VB_TRANSLATION)
        set(VB_TRANSLATION "041904E3")
    endif()
    string(TOUPPER "${VB_TRANSLATION}" translation)
    if(NOT translation MATCHES "^[0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F]$")
        message(FATAL_ERROR "scales_embed_version_block: TRANSLATION must be 8 hex digits, got ${VB_TRANSLATION}")
    endif()

    set(strings FileVersion "${file_version}")
    if(has_special_build)
        list(APPEND strings SpecialBuild "${special_build}")
    endif()
    list(APPEND strings ${VB_STRINGS})
    list(LENGTH strings n)
    math(EXPR odd "${n} % 2")
    if(odd)
        message(FATAL_ERROR "scales_embed_version_block: STRINGS needs key and value pairs")
    endif()

    set(body "")
    set(count 0)
    if(NOT VB_NO_TRANSLATION)
        string(SUBSTRING "${translation}" 0 4 language)
        string(SUBSTRING "${translation}" 4 4 code_page)
        set(value "")
        _scales_vb_le(value "0x${language}" 2)
        _scales_vb_le(value "0x${code_page}" 2)
        _scales_vb_entry(body count "\\VarFileInfo\\Translation" "${value}")
    endif()
    math(EXPR last "${n} - 1")
    if(n GREATER 0)
        foreach(i RANGE 0 ${last} 2)
            math(EXPR j "${i} + 1")
            list(GET strings ${i} key)
            list(GET strings ${j} text)
            string(HEX "${text}" text_hex)
            _scales_vb_entry(body count "\\StringFileInfo\\${translation}\\${key}" "${text_hex}00")
        endforeach()
    endif()

    string(LENGTH "${body}" body_digits)
    math(EXPR block_len "12 + ${body_digits} / 2")
    string(HEX "VBLK" block)
    _scales_vb_le(block 1 2)
    _scales_vb_le(block ${count} 2)
    _scales_vb_le(block ${block_len} 4)
    string(APPEND block "${body}")

    string(REGEX REPLACE "([0-9a-fA-F][0-9a-fA-F])" "0x\\1," bytes "${block}")
    string(REPEAT "0x..," 16 row)
    string(REGEX REPLACE "(${row})" "\\1\n    " bytes "${bytes}")
    string(STRIP "${bytes}" bytes)
    string(MAKE_C_IDENTIFIER "${target}" symbol)
    set(source "${CMAKE_CURRENT_BINARY_DIR}/${target}_version_block.cpp")
    file(CONFIGURE OUTPUT "${source}" @ONLY CONTENT [[
// Generated by cmake/VersionBlock.cmake: the version block of @target@.
#if defined(__ELF__)
#if defined(__has_attribute)
#if __has_attribute(retain)
#define SCALES_VERSION_BLOCK_RETAIN __attribute__((retain))
#endif
#endif
#ifndef SCALES_VERSION_BLOCK_RETAIN
#define SCALES_VERSION_BLOCK_RETAIN
#endif
extern "C" __attribute__((section(".scales_version"), used)) SCALES_VERSION_BLOCK_RETAIN
const unsigned char scales_version_block_@symbol@[@block_len@] = {
    @bytes@
};
#endif
]])
    target_sources(${target} PRIVATE "${source}")
endfunction()
