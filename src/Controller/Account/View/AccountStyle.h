#pragma once
#include <QColor>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

// The account centre's shared looks: the framed dark sheet, link buttons, small grey buttons and
// plain labels.
struct AccountStyle {
    // A borderless button whose title is underlined, in #BABABA at 12 px.
    static void styleLink(QPushButton* button, const QString& text, int pixelSize = 12,
                          const QColor& color = QColor(0xBA, 0xBA, 0xBA));
    // The small grey sheet button: #4A4A4A, corner radius 3, 11 px title in the given colour.
    static void styleGreyButton(QPushButton* button, const QString& text, const QColor& titleColor);
    // A label in the given colour and pixel size.
    static QLabel* label(const QString& text, const QColor& color, int pixelSize, QWidget* parent);
    static void setTextColor(QWidget* widget, const QColor& color);
    // What a product row reads: the product its name picture spells, then its serial number
    // ("Parlon3, R480B2609317"); the serial number alone when the picture spells none.
    static QString productReading(const QString& namePicture, const QString& serialNumber);
    // A scroll area and its content drawn on `ground` (a scroll area otherwise paints its own light base).
    static void darkScrollArea(class QScrollArea* area, const QColor& ground);
};

// A sheet of the account centre: #2F2F2F with a 1-point #4A4A4A border and corners of radius 6.
class AccountSheetView : public QWidget {
    Q_OBJECT
public:
    explicit AccountSheetView(QWidget* parent = nullptr);
    // Asked to close (the fade has begun) or gone from its mask: late answers must leave it alone.
    bool isClosing() const;
    // Fades the sheet and its mask out, then deletes both.
    void close();

protected:
    void paintEvent(QPaintEvent* event) override;
};
