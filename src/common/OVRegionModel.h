#pragma once
#include <QString>

// One region of the region list.
struct OVRegionModel {
    QString name;         // display name ("language" in region.json)
    QString value;        // calling-code value as text ("86"; "0" for the default region)
    QString countryCode;  // two-letter country code

    bool operator==(const OVRegionModel&) const = default;
    // The FAQ code of the region's calling code.
    QString FAQCode() const;
    // The FAQ code from a server language code when no region is selected.
    static QString parseRegionbyLang(const QString& serverLanguageCode);
};
