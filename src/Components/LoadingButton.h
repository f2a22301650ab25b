#pragma once
#include "Components/AttributedTitle.h"
#include "Components/HandCursorButton.h"

#include <QPixmap>
#include <optional>

class ActivityIndicator;

// A button that swaps its face for a spinning indicator while an action runs, waiting meanwhile as
// every button whose work is under way does (RefusingButton). Its normal face comes
// from the default title, styled title and image, re-applied whenever the loading state changes.
class LoadingButton : public HandCursorButton {
    Q_OBJECT
public:
    explicit LoadingButton(QWidget* parent = nullptr);
    ~LoadingButton() override;

    QString defaultTitle;
    std::optional<AttributedTitle> defaultAttributedTitle;
    QPixmap defaultImage;
    // The image stands after the title instead of before it.
    bool imageAfterTitle = false;
    // The width of the normal face: title, gap and image.
    int faceWidth() const;

    bool isLoading() const { return m_isLoading; }
    void setIsLoading(bool loading);
    void toggleLoadingState() { setIsLoading(!m_isLoading); }

    // The indicator while loading, else none.
    ActivityIndicator* progressIndicator() const;
    // The title the face shows now.
    QString shownTitle() const { return m_shownTitle; }
    bool showsImage() const { return !m_shownImage.isNull(); }
    // Where the face's title and image are drawn; the image's is empty without one.
    QRect titleRect() const { return face().title; }
    QRect imageRect() const { return face().image; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Face {
        QRect title;
        QRect image;
    };
    Face face() const;
    static QFont titleFont(const QFont& base, const std::optional<AttributedTitle>& attributed);
    void applyFace();
    bool m_isLoading = false;
    ActivityIndicator* m_progressIndicator = nullptr;
    QString m_shownTitle;
    QPixmap m_shownImage;
    std::optional<AttributedTitle> m_shownAttributed;
};
