// libFuzzer target over the reply checks and the reply decoders. Each input is the bytes of one
// received reply. It goes two ways:
//  - straight into CheckReply and every decoder, as a buffer of exactly its own length, so that
//    AddressSanitizer reports any read beyond the received bytes;
//  - through FrameExchange::ProcessReply (the drain path) to a reply handler that decodes what
//    it is given as the windows do.
// The port here hands the input over from memory: a fuzzer runs millions of inputs, which a
// pseudo-terminal cannot carry; the real port is covered by test_frame_exchange.

#include "scale/FrameExchange.h"
#include "scale/ScaleCommands.h"
#include "scale/ScaleFrame.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

namespace {

class MemoryPort : public SerialPort
{
public:
    QByteArray pending;

    LineSettings lineSettings() const override { return {}; }
    void open(const LineSettings&) override { }
    void close() override { }
    bool isOpen() const override { return true; }
    void write(const QByteArray&) override { }
    qint64 bytesWaiting() const override { return pending.size(); }
    QByteArray read(qint64 maxBytes) override
    {
        const QByteArray bytes = pending.left(maxBytes);
        pending.remove(0, bytes.size());
        return bytes;
    }
    void discardInput() override { pending.clear(); }
    QString failure() const override { return {}; }
};

volatile std::size_t sink = 0;

void decodeAll(const QByteArray& payload)
{
    sink += ScaleCommands::BuildModelName(payload).size();
    if (const auto p = ScaleCommands::DecodeParameterReply(payload, QLocale::c()))
        sink += p->PieceMassShown.size() + p->TareText.size();
    if (const auto r = ScaleCommands::DecodeResultReply(payload))
        sink += std::size_t(r->Count + r->MassUnits + r->AccuracyState);
    if (const auto e = ScaleCommands::DecodeErrorReply(payload))
        sink += ScaleCommands::ErrorCodeText(*e).size();
}

MemoryPort* port = nullptr;
FrameExchange* exchange = nullptr;
int handled = 0;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    port = new MemoryPort;
    exchange = new FrameExchange(port);
    exchange->SetExchangeMode(FrameExchange::Weighing);
    static QObject owner;
    exchange->SetReplyHandler(
        FrameExchange::Weighing, &owner, [](int code, const QByteArray& payload, const QString& error) {
            ++handled;
            if (code < 0 || code > 255)
                __builtin_trap();
            if (!error.isEmpty())
                return;
            // A valid reply of a known code is never shorter than its layout.
            if (!ScaleCommands::ReplyLayoutError(code, payload).isEmpty())
                __builtin_trap();
            decodeAll(payload);
        });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray exact = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));

    const ScaleFrame::CheckedReply reply = ScaleFrame::CheckReply(exact);
    if (reply.payload.size() > 255 || (reply.error.isEmpty() && qsizetype(size) < reply.payload.size() + 5))
        __builtin_trap();
    decodeAll(exact);

    port->pending = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
    const int before = handled;
    exchange->comWeightsRxChar(FrameExchange::Sender::Timer);
    if (handled != before + 1 || !exchange->ReceivedBytes().isEmpty())
        __builtin_trap();
    return 0;
}
