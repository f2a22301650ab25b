/*
 * Declares a view that places a picture and a text by a position number and repeats the layout
 * when resized.
 */
#pragma once
#include <QPixmap>
#include <QWidget>

class QLabel;

// An empty-state or result view: one picture and a grey text, arranged by the image position.
class PairingBlankView : public QWidget {
    Q_OBJECT
public:
    enum class ImagePosition : int { noImage = 0, imageOnly = 1, imageLeft = 2, imageRight = 3, imageBelow = 4, imageAbove = 5 };

    PairingBlankView(const QString& imgName, const QString& detailText, int imagePosition, QWidget* parent = nullptr);
    explicit PairingBlankView(QWidget* parent = nullptr);

    QLabel* img() const { return m_img; }
    QLabel* detailLabel() const { return m_detailLabel; }
    int imagePosition() const { return m_imagePosition; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutParts();
    QLabel* m_img;
    QLabel* m_detailLabel;
    int m_imagePosition = static_cast<int>(ImagePosition::imageAbove);
    // Set once the picture and the text are filled in; until then resize events lay nothing out.
    bool m_laidOut = false;
    // The picture as loaded; the label may show a copy scaled down from it.
    QPixmap m_picture;
};
