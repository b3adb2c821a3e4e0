#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <functional>
#include <memory>

// A product row as the tests write it into Products.DBF.
struct ProductRow
{
    int id = 0;
    QString code;
    QString name;
    QString uwS = QStringLiteral("0");
    double packW = 0.0;
    double wl = 0.0;
    double wh = 0.0;
};

// A temporary installation: an executable path in a fresh folder, with or without a Data
// folder holding real, empty tables made by the program's own table definitions.
class Installation
{
public:
    Installation();

    QString folder() const { return m_dir.path(); }
    QString executablePath() const { return m_dir.filePath(QStringLiteral("scales")); }
    QString dataFolder() const { return m_dir.filePath(QStringLiteral("Data")); }
    QString iniPath() const { return m_dir.filePath(QStringLiteral("scales.ini")); }
    QString productsPath() const { return m_dir.filePath(QStringLiteral("Data/Products.DBF")); }

    void createTables();
    // Inserts rows through a connection of its own, closed again before returning.
    void addProducts(const QList<ProductRow>& rows);
    // Rows of Products.DBF as "PROD_ID|PROD_CODE|PROD_NAME", in file order.
    QStringList productRows();

private:
    QTemporaryDir m_dir;
};

// Makes a file refuse writing even to root (the immutable attribute) or, for other users, to
// its owner. False when neither can be done here.
bool makeReadOnly(const QString& path);
void undoReadOnly(const QString& path);

// Runs an action; every modal window it opens is recorded by its class name and closed
// again (rejected), so the action returns.
QStringList runClosingModals(const std::function<void()>& action,
                             const std::function<void(QWidget*)>& onOpen = nullptr);
