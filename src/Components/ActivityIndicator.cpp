#include "Components/ActivityIndicator.h"

#include "Extensions/ImageAssets.h"

ActivityIndicator::ActivityIndicator(QWidget* parent) : AnimatedImageView(parent) {
    QList<QPixmap> frames;
    for (int i = 0; i < 8; ++i) frames << ImageAssets::image(QStringLiteral("spinner_%1").arg(i));
    setAnimationImages(frames);
    animationDuration = 0.8;
    setFixedSize(20, 20);
    setScaledContents(true);
}
