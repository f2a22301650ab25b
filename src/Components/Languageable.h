#pragma once
#include "common/LanguageType.h"

class QObject;

// Adopted by screens that rebuild their texts when the application language changes.
class Languageable {
public:
    virtual ~Languageable() = default;
    // Called on the main thread with the new language, once per change notification.
    virtual void languageChanged(const LanguageType& type) { (void)type; }

protected:
    // Registers for "languageState.languageStateChange" on the main queue. `self` is this adopter
    // as a QObject (a screen passes `this`): held weakly, so a destroyed screen is not called.
    // Each call adds one more registration (a screen that registers twice is called twice).
    void addLanguageChangeHandler(QObject* self);
};
