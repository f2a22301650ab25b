/*
 * Subscribes an adopter to the language notification and passes each new language to its virtual
 * handler.
 */
#include "Components/Languageable.h"

#include "Platform/NotificationCenter.h"

#include <QObject>
#include <QPointer>

void Languageable::addLanguageChangeHandler(QObject* self) {
    if (!self) return;
    QPointer<QObject> guard(self);
    // A plain pointer: only the guard on `self` tells whether it is still valid, so both must be
    // the same object.
    Languageable* adopter = this;
    Platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(kLanguageStateChange), self,
        [guard, adopter](const Platform::Notification& note) {
            if (!guard) return;
            const auto* language = std::any_cast<LanguageType>(&note.object);
            if (!language) return; // not a language: ignored
            adopter->languageChanged(*language);
        },
        Platform::NotificationCenter::Queue::Main);
}
