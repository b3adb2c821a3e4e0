#pragma once

#include <QGroupBox>
#include <QList>
#include <QStringList>

class QButtonGroup;
class QRadioButton;

// A captioned group of radio buttons, one under another, read and set by item index.
class RadioGroup : public QGroupBox
{
    Q_OBJECT

public:
    RadioGroup(const QString& caption, const QStringList& items, QWidget* parent = nullptr);

    int itemIndex() const; // -1 when none is chosen
    void setItemIndex(int index);
    QRadioButton* item(int index) const { return m_buttons.value(index); }
    int count() const { return static_cast<int>(m_buttons.size()); }

signals:
    void itemIndexChanged(int index);

private:
    QButtonGroup* m_group;
    QList<QRadioButton*> m_buttons;
};
