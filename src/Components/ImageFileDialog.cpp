/*
 * Caps how many files Qt's file dialog can confirm. The cap is fixed at construction; accept()
 * compares the selection with it and either shows the notice or lets the base class finish, whose
 * accepted signal makes choose() hand over the URLs.
 */
#include "Components/ImageFileDialog.h"

#include "Extensions/StringLocalizable.h"

#include <QGridLayout>
#include <QDir>
#include <QLabel>
#include <QStandardPaths>

// A negative count becomes 0, which refuses any selection.
ImageFileDialog::ImageFileDialog(QWidget* parent, int remaining)
    : QFileDialog(parent), m_remaining(std::max(0, remaining)), m_notice(new QLabel) {
    // The dialog drawn by Qt, so the notice can sit inside it.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setFileMode(QFileDialog::ExistingFiles);
    setDirectory(startFolder());
    setNameFilter(localizable(QStringLiteral("Images")) + QStringLiteral(" (*.png *.jpg *.jpeg *.tiff *.gif)"));
    m_notice->setObjectName(QStringLiteral("imageCountNotice"));
    m_notice->setWordWrap(true);
    m_notice->setText(localizable(QStringLiteral("Up to 5 images can be attached. Please select no more than %@."),
                                  QString::number(m_remaining)));
    QPalette palette = m_notice->palette();
    palette.setColor(QPalette::WindowText, QColor(0xE3, 0x1A, 0x1A));
    m_notice->setPalette(palette);
    m_notice->hide();
    // The notice takes a new row under the dialog's grid, across all columns. Either branch gives
    // the label, created without a parent, its owner.
    if (auto* grid = qobject_cast<QGridLayout*>(layout())) grid->addWidget(m_notice, grid->rowCount(), 0, 1, grid->columnCount());
    else m_notice->setParent(this);
}

QString ImageFileDialog::startFolder() {
    // Screenshots are kept in the user's pictures folder; without one, the home folder.
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QDir(pictures).exists()) return pictures;
    return QDir::homePath();
}

void ImageFileDialog::accept() {
    // With 2 places left, 3 files show the notice and return before the base class can close the
    // dialog; 2 files pass.
    if (selectedFiles().size() > m_remaining) {
        m_notice->show();
        return;
    }
    QFileDialog::accept();
}

ImageFileDialog* ImageFileDialog::choose(QWidget* parent, int remaining, std::function<void(const QList<QUrl>&)> chosen) {
    auto* dialog = new ImageFileDialog(parent, remaining);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, dialog, [dialog, chosen = std::move(chosen)] {
        if (chosen) chosen(dialog->selectedUrls());
    });
    dialog->open();
    return dialog;
}
