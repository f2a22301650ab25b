#pragma once
#include <QColor>
#include <QDialog>

// The frame every update sheet shares: a window-modal sheet on its presenter's window with the dark
// rounded frame. A sheet closes only through its own buttons or its owner (Escape does nothing), and
// is hidden, not deleted, when it closes: its owner decides its lifetime.
class UpdateSheet : public QDialog {
    Q_OBJECT
public:
    explicit UpdateSheet(QWidget* parent = nullptr);

    // Presents the sheet on `presenter`'s window (none: the front window). False when there is no
    // window to hold it.
    bool presentOn(QWidget* presenter);
    bool isPresented() const { return isVisible(); }
    // Closes the sheet when it is presented; harmless otherwise.
    virtual void dismiss();

    void reject() override {}

signals:
    // The application showed the sheet, and closed it; a minimise of its window is neither.
    void appeared();
    void disappeared();

protected:
    // Before each presentation, and after it has been shown or closed by the application.
    virtual void sheetWillAppear() {}
    virtual void sheetDidAppear() {}
    virtual void sheetDidDisappear() {}
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;
};

class PairingBlankView;
class QLabel;
class QPushButton;
// Shared looks of the sheets' controls.
namespace UpdateSheetStyle {
void label(QLabel* label, double size, const QColor& colour, bool semibold = false);
// A word-wrapped label keeps its width and top and takes the height its text needs at that width,
// never less than `minimum`: a longer translation gets more lines instead of being cut.
void fitHeight(QLabel* label, int minimum);
// A filled button: background, corner radius 3, semibold 11 title in #F1F1F1.
void filledButton(QPushButton* button, const QColor& background);
void setButtonTitle(QPushButton* button, const QString& title);
// A borderless underlined link in #BABABA at the given size.
void linkButton(QPushButton* button, const QString& title, double size);
// The sheets' frame: #2F2F2F, corner radius 6, a 1-point #4A4A4A border.
void paintFrame(QWidget* widget);
// The success line: the "succeed" picture left of `text` (semibold 10, #BABABA), 217 x 16 at
// (16, 83), hidden.
PairingBlankView* makeSucceedView(const QString& text, QWidget* parent);
}
