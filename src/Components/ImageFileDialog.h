#pragma once
#include <QFileDialog>

class QLabel;

// The file chooser of the image picker: pictures only, several at once, and never more than still
// fit. Confirming too many files keeps the dialog open and says how many may be chosen, instead of
// quietly dropping the rest.
class ImageFileDialog : public QFileDialog {
    Q_OBJECT
public:
    ImageFileDialog(QWidget* parent, int remaining);

    int remaining() const { return m_remaining; }
    // The notice shown when too many files were confirmed (hidden until then).
    QLabel* notice() const { return m_notice; }

    void accept() override;

private:
    int m_remaining;
    QLabel* m_notice;
};
