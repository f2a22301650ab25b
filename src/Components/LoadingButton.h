#pragma once
#include "Components/AttributedTitle.h"
#include "Components/HandCursorButton.h"

#include <QPixmap>
#include <optional>

class ActivityIndicator;

// A button that swaps its face for a spinning indicator while an action runs. Its normal face comes
// from the default title, styled title and image, re-applied whenever the loading state changes.
class LoadingButton : public HandCursorButton {
    Q_OBJECT
public:
    explicit LoadingButton(QWidget* parent = nullptr);
    ~LoadingButton() override;

    QString defaultTitle;
    std::optional<AttributedTitle> defaultAttributedTitle;
    QPixmap defaultImage;

    bool isLoading() const { return m_isLoading; }
    void setIsLoading(bool loading);
    void toggleLoadingState() { setIsLoading(!m_isLoading); }

    // The indicator while loading, else none.
    ActivityIndicator* progressIndicator() const;
    // The title the face shows now.
    QString shownTitle() const { return m_shownTitle; }
    bool showsImage() const { return !m_shownImage.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyFace();
    bool m_isLoading = false;
    ActivityIndicator* m_progressIndicator = nullptr;
    QString m_shownTitle;
    QPixmap m_shownImage;
    std::optional<AttributedTitle> m_shownAttributed;
};
