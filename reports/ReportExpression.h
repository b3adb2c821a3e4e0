#pragma once

#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

// Expressions of report templates, as written between square brackets in a text object:
//   DateS                           a report variable (any letter case)
//   rdbReport."QUANT"               a field of the current row of a dataset
//   <rdbReport."QUANT">             the same, in angle brackets
//   SUM(<rdbReport."QUANT">,mdMain) an aggregate over the rows a data band has printed
//   'text', 12, 1.5                 literals; a quote inside a text literal is doubled
//   a + b, a - b, a * b, a / b, -a  arithmetic; + joins texts
// Parsing and evaluation throw ReportError with a readable text; they never crash on bad input.
struct ExprNode
{
    enum class Kind { Literal, Variable, Field, Aggregate, Negate, Binary };

    Kind kind = Kind::Literal;
    QVariant value; // literal
    QString name; // variable name, dataset name or function name (upper case)
    QString field; // field name
    QString band; // aggregate: name of the data band
    QChar op; // binary operator
    std::vector<std::shared_ptr<const ExprNode>> args;
};
using ExprPtr = std::shared_ptr<const ExprNode>;

// What an expression reads while it is evaluated. Each call throws ReportError when the name
// cannot be resolved.
class ExprContext
{
public:
    virtual ~ExprContext() = default;
    virtual QVariant variable(const QString& name) const = 0;
    virtual QVariant field(const QString& dataset, const QString& field) const = 0;
    virtual QVariant aggregate(const ExprNode& node) const = 0;
};

namespace ReportExpression {

// Parses one expression (the text between the brackets).
ExprPtr parse(const QString& source);

QVariant evaluate(const ExprNode& node, const ExprContext& context);

// Calls visit for every node of the tree, the root first.
template<typename Visit>
void forEachNode(const ExprNode& node, Visit&& visit)
{
    visit(node);
    for (const ExprPtr& arg : node.args)
        forEachNode(*arg, visit);
}

// A text literal that reads back as the given text: wrapped in single quotes, with each
// single quote inside doubled. This is how the program hands values to report variables.
QString quoted(const QString& text);

} // namespace ReportExpression

// The text of a text object split into literal runs and [expression] parts.
struct CompiledText
{
    struct Part
    {
        QString literal; // used when expr is null
        ExprPtr expr;
        QString source; // the expression as written, for messages
    };
    std::vector<Part> parts;

    // Throws ReportError for an unclosed bracket, an empty [] or a bad expression.
    static CompiledText compile(const QString& text);
    bool isConstant() const;
};
