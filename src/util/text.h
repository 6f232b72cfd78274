// SPDX-License-Identifier: MIT
// Text<N>: the door's fixed-capacity texts of code page 437 bytes. Every store cuts the value
// to the capacity without a word, exactly as the door's texts behave; comparisons are
// byte-wise (unsigned), and a Text converts to and from std::string_view.
#pragma once

#include <algorithm>
#include <array>
#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

template <std::size_t N>
class Text {
    static_assert(N >= 1 && N <= 255, "a text holds 0 to 255 characters");

public:
    static constexpr std::size_t capacity = N;

    constexpr Text() = default;
    template <class S>
        requires std::convertible_to<const S&, std::string_view>
    constexpr Text(const S& value) {  // NOLINT: implicit, as a text assignment
        assign(std::string_view(value));
    }
    template <std::size_t M>
    constexpr Text(const Text<M>& other) {  // NOLINT: implicit, cut to capacity
        assign(other.view());
    }

    template <class S>
        requires std::convertible_to<const S&, std::string_view>
    constexpr Text& operator=(const S& value) {
        assign(std::string_view(value));
        return *this;
    }
    template <std::size_t M>
    constexpr Text& operator=(const Text<M>& other) {
        assign(other.view());
        return *this;
    }

    constexpr void assign(std::string_view value) {
        std::size_t n = std::min(value.size(), N);
        std::copy_n(value.data(), n, data_.data());
        length_ = static_cast<std::uint8_t>(n);
    }
    // Appends what fits; the rest is cut.
    constexpr void append(std::string_view value) {
        std::size_t n = std::min(value.size(), N - length_);
        std::copy_n(value.data(), n, data_.data() + length_);
        length_ = static_cast<std::uint8_t>(length_ + n);
    }
    constexpr void push_back(char c) {
        if (length_ < N) data_[length_++] = c;
    }
    constexpr void pop_back() {
        if (length_ > 0) --length_;
    }
    // Keeps the first n characters (n beyond the length changes nothing).
    constexpr void cut(std::size_t n) {
        if (n < length_) length_ = static_cast<std::uint8_t>(n);
    }
    constexpr void clear() { length_ = 0; }

    constexpr std::string_view view() const { return {data_.data(), length_}; }
    constexpr operator std::string_view() const { return view(); }  // NOLINT
    std::string str() const { return std::string(view()); }

    constexpr std::size_t size() const { return length_; }
    constexpr std::size_t length() const { return length_; }
    constexpr bool empty() const { return length_ == 0; }
    constexpr bool full() const { return length_ == N; }
    constexpr const char* data() const { return data_.data(); }
    constexpr char* data() { return data_.data(); }
    constexpr const char* begin() const { return data_.data(); }
    constexpr const char* end() const { return data_.data() + length_; }
    // 0-based access; the caller keeps the index below size().
    constexpr char operator[](std::size_t i) const { return data_[i]; }
    constexpr char& operator[](std::size_t i) { return data_[i]; }
    constexpr char front() const { return data_[0]; }
    constexpr char back() const { return data_[length_ - 1]; }
    // The byte at index i as 0..255.
    constexpr std::uint8_t byte(std::size_t i) const { return static_cast<std::uint8_t>(data_[i]); }

    template <class S>
        requires std::convertible_to<const S&, std::string_view>
    constexpr Text& operator+=(const S& value) {
        append(std::string_view(value));
        return *this;
    }
    template <std::size_t M>
    constexpr Text& operator+=(const Text<M>& other) {
        append(other.view());
        return *this;
    }
    constexpr Text& operator+=(char c) {
        push_back(c);
        return *this;
    }

private:
    std::array<char, N> data_{};
    std::uint8_t length_ = 0;
};

// Comparisons are byte by byte as unsigned values (char_traits<char> compares as unsigned char).
template <std::size_t N, std::size_t M>
constexpr bool operator==(const Text<N>& a, const Text<M>& b) {
    return a.view() == b.view();
}
template <std::size_t N>
constexpr bool operator==(const Text<N>& a, std::string_view b) {
    return a.view() == b;
}
template <std::size_t N, std::size_t M>
constexpr std::strong_ordering operator<=>(const Text<N>& a, const Text<M>& b) {
    return a.view() <=> b.view();
}
template <std::size_t N>
constexpr std::strong_ordering operator<=>(const Text<N>& a, std::string_view b) {
    return a.view() <=> b;
}

// Joining texts gives a std::string; storing it into a Text cuts it.
template <std::size_t N>
std::string operator+(const Text<N>& a, std::string_view b) {
    std::string s(a.view());
    s += b;
    return s;
}
template <std::size_t N>
std::string operator+(std::string_view a, const Text<N>& b) {
    std::string s(a);
    s += b.view();
    return s;
}
template <std::size_t N>
std::string operator+(const Text<N>& a, const char* b) {
    return a + std::string_view(b);
}
template <std::size_t N>
std::string operator+(const char* a, const Text<N>& b) {
    return std::string_view(a) + b;
}
template <std::size_t N>
std::string operator+(const Text<N>& a, const std::string& b) {
    return a + std::string_view(b);
}
template <std::size_t N>
std::string operator+(const std::string& a, const Text<N>& b) {
    return std::string_view(a) + b;
}
template <std::size_t N, std::size_t M>
std::string operator+(const Text<N>& a, const Text<M>& b) {
    return a + b.view();
}
template <std::size_t N>
std::string operator+(const Text<N>& a, char b) {
    std::string s(a.view());
    s += b;
    return s;
}

// The usual capacities.
using Text255 = Text<255>;
