/*
 * Turns expression text into a tree of ExprNode and evaluates that tree against an ExprContext.
 * The parser is recursive descent with one token of lookahead: next() reads the token into m_tok,
 * and parseSum, parseProduct, parseUnary and parsePrimary give the precedence levels. Each level
 * passes a depth that is checked against MaxDepth. Evaluation walks the tree, asks the context for
 * variables, fields and aggregates, and keeps the arithmetic in exact 64-bit integers while both
 * operands are integral. CompiledText splits a report text into literal runs and bracketed
 * expressions, each parsed once up front, and every failure throws ReportError.
 */
#include "reports/ReportExpression.h"

#include "reports/ReportError.h"
#include "reports/ReportValue.h"

#include <cmath>
#include <limits>

namespace {

// Deep nesting is refused before it can exhaust the stack.
constexpr int MaxDepth = 100;

// pos is the token's offset in the source; parseAll() uses it to quote the text left over after a
// full expression.
struct Token
{
    enum class Type { End, Ident, Text, QuotedName, Number, Punct };
    Type type = Type::End;
    QString text;
    int pos = 0;
};

class Parser
{
public:
    // Reading the first token here means m_tok always holds the lookahead. m_src is a reference,
    // so the source must outlive the parser, as it does inside parse().
    explicit Parser(const QString& source) : m_src(source) { next(); }

    ExprPtr parseAll()
    {
        // Covers both an empty source and a source of whitespace only.
        if (m_tok.type == Token::Type::End)
            fail(QStringLiteral("пустое выражение"));
        ExprPtr result = parseSum(0);
        // A complete sum followed by more tokens is refused: in "1 2", the "2" is reported as
        // extra text.
        if (m_tok.type != Token::Type::End)
            fail(QStringLiteral("лишний текст «%1»").arg(m_src.mid(m_tok.pos)));
        return result;
    }

private:
    [[noreturn]] void fail(const QString& what) const
    {
        throw ReportError(QStringLiteral("Ошибка в выражении [%1]: %2.").arg(m_src, what));
    }

    // Punct tokens are always a single character, so one QChar comparison is enough.
    bool isPunct(QChar c) const { return m_tok.type == Token::Type::Punct && m_tok.text == c; }

    void expectPunct(QChar c)
    {
        if (!isPunct(c))
            fail(QStringLiteral("ожидается «%1»").arg(c));
        next();
    }

    // A literal delimited by quote; the quote doubled inside stands for itself.
    QString readQuoted(QChar quote)
    {
        QString text;
        // Skips the opening quote. For example, 'it''s' reads as it's and leaves m_pos just past
        // the closing quote.
        ++m_pos;
        while (true) {
            if (m_pos >= m_src.size())
                fail(QStringLiteral("не закрыта кавычка %1").arg(quote));
            const QChar c = m_src.at(m_pos++);
            if (c == quote) {
                if (m_pos < m_src.size() && m_src.at(m_pos) == quote) {
                    text += quote;
                    ++m_pos;
                    continue;
                }
                return text;
            }
            text += c;
        }
    }

    void next()
    {
        while (m_pos < m_src.size() && m_src.at(m_pos).isSpace())
            ++m_pos;
        m_tok = Token();
        m_tok.pos = m_pos;
        if (m_pos >= m_src.size())
            return;
        const QChar c = m_src.at(m_pos);
        // Single quotes make a text literal. Double quotes make a name, which parsePrimary accepts
        // only after "dataset.".
        if (c == u'\'') {
            m_tok.type = Token::Type::Text;
            m_tok.text = readQuoted(c);
        } else if (c == u'"') {
            m_tok.type = Token::Type::QuotedName;
            m_tok.text = readQuoted(c);
        } else if (c.isDigit()) {
            // Digits, then a fraction only when a digit follows the dot, so "1." gives the number
            // 1 followed by a '.' token. There is no exponent, and a leading minus is parsed as
            // unary.
            int end = m_pos;
            while (end < m_src.size() && m_src.at(end).isDigit())
                ++end;
            if (end + 1 < m_src.size() && m_src.at(end) == u'.' && m_src.at(end + 1).isDigit()) {
                ++end;
                while (end < m_src.size() && m_src.at(end).isDigit())
                    ++end;
            }
            m_tok.type = Token::Type::Number;
            m_tok.text = m_src.mid(m_pos, end - m_pos);
            m_pos = end;
        } else if (c.isLetter() || c == u'_') {
            int end = m_pos;
            while (end < m_src.size() && (m_src.at(end).isLetterOrNumber() || m_src.at(end) == u'_'))
                ++end;
            m_tok.type = Token::Type::Ident;
            m_tok.text = m_src.mid(m_pos, end - m_pos);
            m_pos = end;
        } else if (QStringLiteral("()<>,.+-*/").contains(c)) {
            m_tok.type = Token::Type::Punct;
            m_tok.text = c;
            ++m_pos;
        } else {
            fail(QStringLiteral("недопустимый знак «%1»").arg(c));
        }
    }

    void enter(int depth) const
    {
        if (depth > MaxDepth)
            fail(QStringLiteral("слишком глубокая вложенность"));
    }

    ExprPtr binary(QChar op, ExprPtr left, ExprPtr right)
    {
        auto node = std::make_shared<ExprNode>();
        node->kind = ExprNode::Kind::Binary;
        node->op = op;
        node->args = {std::move(left), std::move(right)};
        return node;
    }

    ExprPtr parseSum(int depth)
    {
        enter(depth);
        ExprPtr left = parseProduct(depth + 1);
        // The loop builds the tree to the left, so "10 - 3 - 2" becomes (10 - 3) - 2 = 5.
        while (isPunct(u'+') || isPunct(u'-')) {
            // Each operator deepens the tree by one level, so a long chain counts as nesting.
            enter(++depth);
            const QChar op = m_tok.text.at(0);
            next();
            left = binary(op, left, parseProduct(depth + 1));
        }
        return left;
    }

    ExprPtr parseProduct(int depth)
    {
        enter(depth);
        ExprPtr left = parseUnary(depth + 1);
        // Same left-to-right grouping and depth counting for '*' and '/', one level below '+' and
        // '-'.
        while (isPunct(u'*') || isPunct(u'/')) {
            enter(++depth);
            const QChar op = m_tok.text.at(0);
            next();
            left = binary(op, left, parseUnary(depth + 1));
        }
        return left;
    }

    ExprPtr parseUnary(int depth)
    {
        enter(depth);
        // Each minus adds a Negate node, so "--5" nests two of them. A unary plus is dropped
        // without a node, but its depth is still counted.
        if (isPunct(u'-')) {
            next();
            auto node = std::make_shared<ExprNode>();
            node->kind = ExprNode::Kind::Negate;
            node->args = {parseUnary(depth + 1)};
            return node;
        }
        if (isPunct(u'+')) {
            next();
            return parseUnary(depth + 1);
        }
        return parsePrimary(depth + 1);
    }

    ExprPtr parseFieldRef(const QString& dataset)
    {
        // After "dataset." comes the field name, quoted or bare.
        if (m_tok.type != Token::Type::QuotedName && m_tok.type != Token::Type::Ident)
            fail(QStringLiteral("ожидается имя поля после «%1.»").arg(dataset));
        auto node = std::make_shared<ExprNode>();
        node->kind = ExprNode::Kind::Field;
        node->name = dataset;
        node->field = m_tok.text;
        // A quoted name written as "" yields an empty field name, which is refused here.
        if (node->field.isEmpty())
            fail(QStringLiteral("пустое имя поля"));
        next();
        return node;
    }

    ExprPtr parseCall(const QString& name, int depth)
    {
        // Function names ignore case and are stored in upper case, so the context sees only SUM,
        // AVG, MIN, MAX or COUNT.
        const QString function = name.toUpper();
        const bool count = function == QLatin1String("COUNT");
        if (!count && function != QLatin1String("SUM") && function != QLatin1String("AVG")
            && function != QLatin1String("MIN") && function != QLatin1String("MAX"))
            fail(QStringLiteral("неизвестная функция %1").arg(name));
        // The caller has already seen that this token is '('.
        next(); // "("
        auto node = std::make_shared<ExprNode>();
        node->kind = ExprNode::Kind::Aggregate;
        node->name = function;
        // COUNT takes only a band, as in COUNT(Band1). The others take an expression first, as in
        // SUM(<ds.Price> * 2, Band1).
        if (!count) {
            node->args = {parseSum(depth + 1)};
            expectPunct(u',');
        }
        if (m_tok.type != Token::Type::Ident)
            fail(QStringLiteral("ожидается имя бэнда данных в %1").arg(function));
        // The band must be a bare identifier; a quoted name is refused.
        node->band = m_tok.text;
        next();
        // An optional flags argument is accepted and has no effect: every printed row counts.
        if (isPunct(u',')) {
            next();
            if (m_tok.type != Token::Type::Number)
                fail(QStringLiteral("ожидается число в %1").arg(function));
            next();
        }
        expectPunct(u')');
        return node;
    }

    ExprPtr parsePrimary(int depth)
    {
        enter(depth);
        switch (m_tok.type) {
        // fail() never returns, so cases that end in it cannot fall through.
        case Token::Type::End:
            fail(QStringLiteral("выражение оборвано"));
        case Token::Type::Text: {
            auto node = std::make_shared<ExprNode>();
            // The text comes already unquoted, with doubled quotes collapsed by readQuoted().
            node->value = m_tok.text;
            next();
            return node;
        }
        case Token::Type::Number: {
            auto node = std::make_shared<ExprNode>();
            bool ok = false;
            // Whole digits become a qlonglong. A fraction, or too many digits for 64 bits, falls
            // back to a double: "2.5" gives 2.5, and "99999999999999999999" gives a double.
            const qlonglong whole = m_tok.text.toLongLong(&ok);
            if (ok)
                node->value = whole;
            else
                node->value = m_tok.text.toDouble();
            next();
            return node;
        }
        case Token::Type::QuotedName:
            fail(QStringLiteral("имя «%1» без набора данных").arg(m_tok.text));
        case Token::Type::Punct:
            if (isPunct(u'(')) {
                next();
                ExprPtr inner = parseSum(depth + 1);
                expectPunct(u')');
                return inner;
            }
            // <ds.field> is the bracketed spelling of ds.field and builds the same Field node.
            if (isPunct(u'<')) {
                next();
                if (m_tok.type != Token::Type::Ident)
                    fail(QStringLiteral("ожидается имя набора данных после «<»"));
                const QString dataset = m_tok.text;
                next();
                expectPunct(u'.');
                ExprPtr ref = parseFieldRef(dataset);
                expectPunct(u'>');
                return ref;
            }
            fail(QStringLiteral("неожиданный знак «%1»").arg(m_tok.text));
        case Token::Type::Ident: {
            const QString name = m_tok.text;
            next();
            // After an identifier, '(' means a function call and '.' a field; anything else makes
            // it a variable, resolved only at evaluation.
            if (isPunct(u'('))
                return parseCall(name, depth);
            if (isPunct(u'.')) {
                next();
                return parseFieldRef(name);
            }
            auto node = std::make_shared<ExprNode>();
            node->kind = ExprNode::Kind::Variable;
            node->name = name;
            return node;
        }
        }
        fail(QStringLiteral("неожиданный конец"));
    }

    const QString& m_src;
    int m_pos = 0;
    Token m_tok;
};

[[noreturn]] void evalFail(const QString& what)
{
    throw ReportError(QStringLiteral("Ошибка вычисления выражения: %1.").arg(what));
}

double numberOf(const QVariant& value, QChar op)
{
    double number = 0;
    // The operator is passed only so the error can name it.
    if (!ReportValue::toNumber(value, &number))
        evalFail(QStringLiteral("значение «%1» не число для операции «%2»").arg(ReportValue::toText(value), op));
    return number;
}

QVariant arithmetic(QChar op, const QVariant& left, const QVariant& right)
{
    // '+' with text on either side joins the two texts, so 'No. ' + 5 gives "No. 5". The other
    // operators need both sides to convert to numbers.
    const bool texts = left.typeId() == QMetaType::QString || right.typeId() == QMetaType::QString;
    if (op == u'+' && texts)
        return ReportValue::toText(left) + ReportValue::toText(right);
    // Both sides are converted before the integer branch, so a non-numeric operand fails even when
    // the whole-number path would be taken.
    const double a = numberOf(left, op);
    const double b = numberOf(right, op);
    // A null operand joins the integer path and counts as 0. Division always goes through doubles,
    // so 7 / 2 gives 3.5.
    const bool whole = (ReportValue::isIntegral(left) || left.isNull())
                       && (ReportValue::isIntegral(right) || right.isNull()) && op != u'/';
    if (whole) {
        // Whole numbers stay exact: beyond 2^53 a double would drop digits, and a result
        // beyond 64 bits is refused rather than wrapped.
        const qlonglong x = left.toLongLong();
        const qlonglong y = right.toLongLong();
        qlonglong exact = 0;
        const bool overflow = op == u'+'   ? __builtin_add_overflow(x, y, &exact)
                              : op == u'-' ? __builtin_sub_overflow(x, y, &exact)
                                           : __builtin_mul_overflow(x, y, &exact);
        // For example, 9223372036854775807 + 1 sets overflow and throws instead of returning a
        // negative number.
        if (overflow)
            evalFail(QStringLiteral("переполнение: результат операции «%1» над %2 и %3 не помещается в целое число")
                         .arg(op)
                         .arg(x)
                         .arg(y));
        return exact;
    }
    double result = 0;
    switch (op.unicode()) {
    case u'+':
        result = a + b;
        break;
    case u'-':
        result = a - b;
        break;
    case u'*':
        result = a * b;
        break;
    default:
        // Only reached for '/'. A zero divisor throws rather than returning infinity.
        if (b == 0)
            evalFail(QStringLiteral("деление на ноль"));
        result = a / b;
        break;
    }
    // Catches a double result that overflowed, such as 1e308 * 10, after the arithmetic is done.
    if (!std::isfinite(result))
        evalFail(QStringLiteral("переполнение"));
    return result;
}

} // namespace

namespace ReportExpression {

ExprPtr parse(const QString& source)
{
    Parser parser(source);
    return parser.parseAll();
}

// Walks the tree recursively, so its depth is bounded by the MaxDepth check made during parsing.
QVariant evaluate(const ExprNode& node, const ExprContext& context)
{
    switch (node.kind) {
    case ExprNode::Kind::Literal:
        return node.value;
    case ExprNode::Kind::Variable:
        return context.variable(node.name);
    case ExprNode::Kind::Field:
        return context.field(node.name, node.field);
    case ExprNode::Kind::Aggregate:
        return context.aggregate(node);
    case ExprNode::Kind::Negate: {
        const QVariant value = evaluate(*node.args.at(0), context);
        // Integral values are negated exactly; the lowest 64-bit value has no positive counterpart
        // and throws.
        if (ReportValue::isIntegral(value)) {
            qlonglong negated = 0;
            if (__builtin_sub_overflow(qlonglong(0), value.toLongLong(), &negated))
                evalFail(
                    QStringLiteral("переполнение: у числа %1 нет противоположного целого").arg(value.toLongLong()));
            return negated;
        }
        // Anything else must convert to a number: a text that is not a number throws, and the
        // result is a double.
        return -numberOf(value, u'-');
    }
    case ExprNode::Kind::Binary:
        return arithmetic(node.op, evaluate(*node.args.at(0), context), evaluate(*node.args.at(1), context));
    }
    return {};
}

// The reverse of readQuoted() for single quotes: it's becomes 'it''s', which parses back to the
// same text.
QString quoted(const QString& text)
{
    QString doubled = text;
    doubled.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + doubled + QLatin1Char('\'');
}

} // namespace ReportExpression

// Splits a text into parts in order. For example, "Total: [SUM(x, B)] rub" gives the literal
// "Total: ", then the parsed expression, then the literal " rub".
CompiledText CompiledText::compile(const QString& text)
{
    CompiledText compiled;
    QString literal;
    int i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c != u'[') {
            literal += c;
            ++i;
            continue;
        }
        // Find the matching bracket; brackets inside quoted literals do not count.
        int depth = 1;
        // depth counts nested brackets, so "[(a[b])]" closes only at the last ']'.
        int j = i + 1;
        while (j < text.size() && depth > 0) {
            const QChar d = text.at(j);
            if (d == u'\'' || d == u'"') {
                // Skips the quoted run whole, so a ']' inside 'a]b' does not close the expression.
                const int close = text.indexOf(d, j + 1);
                if (close < 0)
                    throw ReportError(QStringLiteral("Ошибка в тексте «%1»: не закрыта кавычка %2.").arg(text, d));
                j = close + 1;
                continue;
            }
            if (d == u'[')
                ++depth;
            else if (d == u']')
                --depth;
            ++j;
        }
        if (depth > 0)
            throw ReportError(QStringLiteral("Ошибка в тексте «%1»: нет закрывающей скобки «]».").arg(text));
        // j is one past the closing ']'. For "[a]" at i = 0, j = 3 and mid(1, 1) gives "a".
        const QString source = text.mid(i + 1, j - i - 2);
        // The pending literal is stored before the expression so the parts keep the order of the
        // text.
        if (!literal.isEmpty()) {
            compiled.parts.push_back({literal, nullptr, QString()});
            literal.clear();
        }
        // The source text is kept next to its tree.
        compiled.parts.push_back({QString(), ReportExpression::parse(source), source});
        i = j;
    }
    if (!literal.isEmpty())
        compiled.parts.push_back({literal, nullptr, QString()});
    return compiled;
}

// True also for an empty text, which has no parts at all.
bool CompiledText::isConstant() const
{
    for (const Part& part : parts) {
        if (part.expr)
            return false;
    }
    return true;
}
