// The version block of the program's own executable, read as the About dialog reads it.
#include "about/VersionInfo.h"
#include "about/VersionText.h"

#include <QtTest>

class TestProgramVersion : public QObject
{
    Q_OBJECT

private slots:
    void programCarriesItsVersion();
};

void TestProgramVersion::programCarriesItsVersion()
{
    TVersionInfo info;
    info.setFileName(QStringLiteral(SCALES_PROGRAM));
    QCOMPARE(info.translationKey(), QStringLiteral("041904E3"));
    QCOMPARE(info.GetFileVersion(), QStringLiteral("1.0.0.0"));
    QCOMPARE(info.GetSpecialBuild(), QString());
    QCOMPARE(GetVersionText(info), QStringLiteral("1.0.0.0  "));
}

QTEST_GUILESS_MAIN(TestProgramVersion)
#include "TestProgramVersion.moc"
