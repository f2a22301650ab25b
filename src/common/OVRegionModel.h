#pragma once
#include <QString>

// One region of the region list.
struct OVRegionModel {
    QString name;            // display name ("language" in region.json)
    QString value;           // calling code as text ("86"; "0" for the fallback entry)
    QString countryCode;     // two-letter country code, as the geo-IP services report it
    QString socialMediaCode; // kept with the record; unused

    static OVRegionModel instance(QString name, QString value, QString countryCode) {
        return OVRegionModel{std::move(name), std::move(value), std::move(countryCode), {}};
    }

    bool operator==(const OVRegionModel&) const = default;
    // The help centre's FAQ code for this region's calling code.
    QString FAQCode() const;
    // The FAQ code from a server language code when no region is selected.
    static QString parseRegionbyLang(const QString& serverLanguageCode);
};
