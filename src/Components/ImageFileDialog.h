#pragma once
#include <QFileDialog>
#include <QList>
#include <QUrl>
#include <functional>

class QLabel;

// The file chooser of the image picker: pictures only, several at once, and never more than still
// fit. Confirming too many files keeps the dialog open and says how many may be chosen, instead of
// quietly dropping the rest.
class ImageFileDialog : public QFileDialog {
    Q_OBJECT
public:
    ImageFileDialog(QWidget* parent, int remaining);
    // Opens a chooser window-modal on `parent`'s window and returns at once, so the application's
    // other windows and the tray's menu stay live while it is open: `chosen` gets the confirmed
    // files once it is accepted (a cancelled chooser calls nothing); the dialog deletes itself
    // when it closes.
    static ImageFileDialog* choose(QWidget* parent, int remaining, std::function<void(const QList<QUrl>&)> chosen);

    int remaining() const { return m_remaining; }
    // The notice shown when too many files were confirmed (hidden until then).
    QLabel* notice() const { return m_notice; }

    void accept() override;
    // Where the chooser opens: the user's pictures folder, or the home folder without one.
    static QString startFolder();

private:
    int m_remaining;
    QLabel* m_notice;
};
