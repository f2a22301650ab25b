#pragma once
#include <QString>
#include <array>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>

// Every wire enumeration of the link lists its cases once, in declaration order, with their names:
//   template <> struct EnumInfo<StatusCode> { static constexpr std::array cases{...}; };
// `fromRaw<E>(raw)` then decodes a wire value (nothing outside the table) and `caseName(e)` gives the
// name used in log lines.
template <class E>
struct EnumInfo;

template <class E>
struct EnumCase {
    E value;
    const char* name;
};

template <class E>
constexpr std::underlying_type_t<E> toRaw(E e) {
    return static_cast<std::underlying_type_t<E>>(e);
}

template <class E>
std::optional<E> fromRaw(std::underlying_type_t<E> raw) {
    for (const auto& c : EnumInfo<E>::cases) {
        if (toRaw(c.value) == raw) return c.value;
    }
    return std::nullopt;
}

// Accepts a wider number and refuses values outside the raw type before looking them up.
template <class E, class N>
std::optional<E> fromRawChecked(N raw) {
    using U = std::underlying_type_t<E>;
    if (raw < 0 && std::is_signed_v<N>) return std::nullopt;
    if (static_cast<unsigned long long>(raw) > static_cast<unsigned long long>(std::numeric_limits<U>::max()))
        return std::nullopt;
    return fromRaw<E>(static_cast<U>(raw));
}

template <class E>
QString caseName(E e) {
    for (const auto& c : EnumInfo<E>::cases) {
        if (c.value == e) return QString::fromLatin1(c.name);
    }
    return QString();
}

template <class E>
constexpr std::size_t caseCount() {
    return EnumInfo<E>::cases.size();
}
