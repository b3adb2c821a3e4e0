/*
 * Builds the About dialog in code at fixed pixel positions: a painted logo, labels made by
 * makeLabel, and a Close button wired to accept. The constructor ends by running FormCreate under
 * runGuarded. FormCreate fills the version label from GetVersionText, so an AppError thrown while
 * reading the version goes to the error hook and does not leave the constructor.
 */
#include "about/fAbout.h"

#include "about/VersionText.h"
#include "app/AppContext.h"
#include "app/AppExceptionHook.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

namespace {

// The font starts from the label's default and only its pixel size, weight and slant change.
// adjustSize runs after setFont so the label is sized for the text in the new font. A caller can
// still set other geometry afterwards.
QLabel* makeLabel(QWidget* parent, const QString& text, int x, int y, int pixelSize, bool bold, bool italic)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setItalic(italic);
    label->setFont(font);
    label->move(x, y);
    label->adjustSize();
    return label;
}

// The logo is drawn rather than shipped as a picture file: a pan scale on a round badge.
QPixmap makeLogo()
{
    // The 72 by 72 size matches the geometry given to imgLogo.
    QPixmap pixmap(72, 72);
    // The transparent fill lets the corners outside the round badge show the dialog's background.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x1f, 0x4e, 0x8c));
    painter.drawEllipse(QRectF(2, 2, 68, 68));
    painter.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
    // These three lines are the post, the beam and the base, drawn in white with round caps.
    painter.drawLine(QPointF(36, 16), QPointF(36, 52));
    painter.drawLine(QPointF(16, 22), QPointF(56, 22));
    painter.drawLine(QPointF(26, 54), QPointF(46, 54));
    painter.setPen(QPen(Qt::white, 2));
    // Two hangers run from each beam end, at x 16 and 56, down to a pan.
    painter.drawLine(QPointF(16, 22), QPointF(10, 38));
    painter.drawLine(QPointF(16, 22), QPointF(22, 38));
    painter.drawLine(QPointF(56, 22), QPointF(50, 38));
    painter.drawLine(QPointF(56, 22), QPointF(62, 38));
    painter.setBrush(Qt::white);
    // drawChord takes angles in sixteenths of a degree, so a start of 180 * 16 and a span of 180 *
    // 16 draw the lower half of a 14-pixel circle as a pan.
    painter.drawChord(QRectF(9, 31, 14, 14), 180 * 16, 180 * 16);
    painter.drawChord(QRectF(49, 31, 14, 14), 180 * 16, 180 * 16);
    return pixmap;
}

} // namespace

// The flags ask for a fixed-size dialog whose title bar has only the system menu and the close
// button.
TfrmAbout::TfrmAbout(AppContext& context, QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                  | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , m_context(context)
{
    setWindowTitle(QStringLiteral("О программе"));
    setFixedSize(356, 394);
    setModal(true);

    imgLogo = new QLabel(this);
    imgLogo->setGeometry(24, 12, 72, 72);
    imgLogo->setPixmap(makeLogo());

    // The maker's name as a large title is part of the window but never shown.
    lblNAME = makeLabel(this, QStringLiteral("ООО «Пример-Весы»"), 104, 32, 27, true, false);
    // The family changes after makeLabel has sized the label, so the fixed geometry below sets the
    // box instead.
    lblNAME->setFont([&] {
        QFont font = lblNAME->font();
        font.setFamily(QStringLiteral("Impact"));
        return font;
    }());
    lblNAME->setGeometry(104, 32, 244, 36);
    lblNAME->setAlignment(Qt::AlignCenter);
    lblNAME->hide();

    Label100 = makeLabel(this, QStringLiteral("Версия"), 8, 92, 13, true, true);
    lblVersion = makeLabel(this, QStringLiteral("0.0.0.0"), 72, 92, 13, true, true);
    // The object name lets the label be found with findChild.
    lblVersion->setObjectName(QStringLiteral("lblVersion"));

    lblManuf = makeLabel(this,
                         QStringLiteral("Производитель весов: ООО «Пример-Весы»\n"
                                        "123456, г. Примерск, ул. Образцовая, д. 1\n"
                                        "Отдел продаж: тел./факс (000) 000-00-01\n"
                                        "Отдел маркетинга: тел./факс (000) 000-00-02\n"
                                        "E-mail: sales@example.com\n"
                                        "http://www.example.com"),
                         8,
                         121,
                         13,
                         false,
                         false);
    lblDeveloper = makeLabel(this,
                             QStringLiteral("Разработчик программы: ООО «Пример-Софт»\n"
                                            "Тел.: (000) 000-00-03\n"
                                            "Факс: (000) 000-00-04\n"
                                            "E-mail: soft@example.org\n"
                                            "http://www.example.org"),
                             8,
                             233,
                             13,
                             false,
                             false);
    lblRights = makeLabel(this, QStringLiteral("© 2025–2026 ООО «Пример-Софт»"), 8, 333, 13, false, false);

    btnClose = new QPushButton(QStringLiteral("Закрыть"), this);
    // The button sits in the bottom-right corner: 272 + 75 = 347 is within the width of 356, and
    // 360 + 25 = 385 is within the height of 394.
    btnClose->setGeometry(272, 360, 75, 25);
    btnClose->setDefault(true);
    // Close ends the modal dialog with Accepted.
    connect(btnClose, &QPushButton::clicked, this, &TfrmAbout::btnCloseClick);

    // An error while the version is read is shown by the error hook; the dialog is still
    // created and its version label keeps "0.0.0.0".
    runGuarded([this] { FormCreate(); });
}

void TfrmAbout::FormCreate()
{
    // This reads the version block of the running executable and throws AppError when the block is
    // missing or damaged.
    lblVersion->setText(GetVersionText());
    // The label is resized to fit the version text, which is longer than the placeholder.
    lblVersion->adjustSize();
}

void TfrmAbout::btnCloseClick()
{
    accept();
}
