#pragma once
#include <optional>

// The document type of the `sysUrl` route.
enum class TarvoUrlType : int { faq = 3, softwareAgreement = 6 };

inline std::optional<TarvoUrlType> tarvoUrlTypeFromRaw(int raw) {
    switch (raw) {
    case 3: return TarvoUrlType::faq;
    case 6: return TarvoUrlType::softwareAgreement;
    default: return std::nullopt;
    }
}
