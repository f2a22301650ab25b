#pragma once
#include <QPixmap>
#include <QWidget>
#include <optional>

class QLabel;

// The empty-state placeholder: the "no_device" picture (151 x 64) with a localised line under it.
class NoDevicesView : public QWidget {
    Q_OBJECT
public:
    explicit NoDevicesView(QWidget* parent = nullptr);

    std::optional<QPixmap> image() const { return m_image; }
    void setImage(const std::optional<QPixmap>& image);
    std::optional<QString> title() const { return m_title; }
    // A localisation key: re-translated by LocalizedKey::refreshLocalization.
    void setTitle(const std::optional<QString>& title);

    QLabel* imageView() const { return m_imageView; }
    QLabel* textField() const { return m_textField; }
    QSize sizeHint() const override;

private:
    void setupViews();
    std::optional<QPixmap> m_image;
    std::optional<QString> m_title;
    QLabel* m_imageView;
    QLabel* m_textField;
};
