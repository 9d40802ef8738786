#include "diag/log_format.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include <sys/types.h>

#include "platform/ansi_code_page.h"

namespace {

// A conversion's text handed to the runtime, '%' and terminator included;
// flags, a width and a precision of every practical length fit.
constexpr size_t kSpecSize = 64;

// The text gathered so far, cut at the buffer's end.
struct Output {
    char* buffer;
    size_t size;
    size_t length = 0;

    size_t room() const { return size - length; }
    void put(const char* text, size_t n)
    {
        if (size == 0) return;
        const size_t fit = n < room() - 1 ? n : room() - 1;
        std::memcpy(buffer + length, text, fit);
        length += fit;
        buffer[length] = '\0';
    }
    // The runtime formats straight into what is left of the buffer.
    template <class Value>
    void format(const char* spec, Value value)
    {
        if (size == 0) return;
        const int n = std::snprintf(buffer + length, room(), spec, value);
        if (n > 0) length += static_cast<size_t>(n) < room() ? static_cast<size_t>(n) : room() - 1;
        buffer[length] = '\0';
    }
};

enum class Length { None, hh, h, l, ll, j, z, t, L, w };

// One conversion as written: the runtime's spec text with any '*' replaced
// by the number it took, the length modifier apart, and the conversion.
struct Spec {
    char text[kSpecSize] = {};
    size_t used = 0;
    Length length = Length::None;
    char conversion = 0;

    bool add(char c)
    {
        if (used + 1 >= kSpecSize) return false;
        text[used++] = c;
        return true;
    }
    bool addNumber(int n)
    {
        char digits[16];
        const int k = std::snprintf(digits, sizeof digits, "%d", n);
        for (int i = 0; i < k; ++i)
            if (!add(digits[i])) return false;
        return true;
    }
};

bool isFlag(char c) { return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0' || c == '\''; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the conversion at `*at` (just past its '%') into `spec`, taking the
// numbers of '*' from `args`; `*at` then points past it. False when it is
// no conversion that the runtime knows.
bool parseSpec(const char*& at, Spec& spec, va_list& args)
{
    spec.add('%');
    while (isFlag(*at))
        if (!spec.add(*at++)) return false;
    if (*at == '*') {
        ++at;
        if (!spec.addNumber(va_arg(args, int))) return false;
    } else {
        while (isDigit(*at))
            if (!spec.add(*at++)) return false;
    }
    if (*at == '.') {
        ++at;
        if (*at == '*') {
            ++at;
            // A negative precision counts as none.
            const int precision = va_arg(args, int);
            if (precision >= 0 && !(spec.add('.') && spec.addNumber(precision))) return false;
        } else {
            if (!spec.add('.')) return false;
            while (isDigit(*at))
                if (!spec.add(*at++)) return false;
        }
    }
    struct Modifier {
        const char* text;
        Length length;
    };
    static constexpr Modifier kModifiers[] = {
        {"hh", Length::hh}, {"h", Length::h}, {"ll", Length::ll}, {"l", Length::l}, {"j", Length::j},
        {"z", Length::z},   {"t", Length::t}, {"L", Length::L},   {"w", Length::w},
    };
    for (const Modifier& m : kModifiers) {
        const size_t n = std::strlen(m.text);
        if (std::strncmp(at, m.text, n) != 0) continue;
        spec.length = m.length;
        at += n;
        if (m.length != Length::w)
            for (size_t i = 0; i < n; ++i)
                if (!spec.add(m.text[i])) return false;
        break;
    }
    spec.conversion = *at;
    if (spec.conversion == '\0' || !std::strchr("diouxXeEfFgGaAcspn%", spec.conversion)) return false;
    if (spec.length == Length::w && spec.conversion != 's') return false;
    ++at;
    return spec.add(spec.conversion);
}

// The host's text in the ANSI code page; what the code page cannot show
// becomes '?'.
std::string narrowed(const WCHAR* wide)
{
    const int units = lstrlenW(wide);
    if (units <= 0) return {};
    const int bytes = WideCharToMultiByte(CP_ACP, 0, wide, units, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return {};
    std::string text(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide, units, text.data(), bytes, nullptr, nullptr);
    return text;
}

void formatSigned(Output& out, const Spec& spec, va_list& args)
{
    switch (spec.length) {
    case Length::l: out.format(spec.text, va_arg(args, long)); break;
    case Length::ll: out.format(spec.text, va_arg(args, long long)); break;
    case Length::j: out.format(spec.text, va_arg(args, intmax_t)); break;
    case Length::z: out.format(spec.text, va_arg(args, ssize_t)); break;
    case Length::t: out.format(spec.text, va_arg(args, ptrdiff_t)); break;
    default: out.format(spec.text, va_arg(args, int)); break;
    }
}

void formatUnsigned(Output& out, const Spec& spec, va_list& args)
{
    switch (spec.length) {
    case Length::l: out.format(spec.text, va_arg(args, unsigned long)); break;
    case Length::ll: out.format(spec.text, va_arg(args, unsigned long long)); break;
    case Length::j: out.format(spec.text, va_arg(args, uintmax_t)); break;
    case Length::z: out.format(spec.text, va_arg(args, size_t)); break;
    case Length::t: out.format(spec.text, va_arg(args, ptrdiff_t)); break;
    default: out.format(spec.text, va_arg(args, unsigned int)); break;
    }
}

void formatOne(Output& out, const Spec& spec, va_list& args)
{
    switch (spec.conversion) {
    case 'd':
    case 'i': formatSigned(out, spec, args); break;
    case 'o':
    case 'u':
    case 'x':
    case 'X': formatUnsigned(out, spec, args); break;
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
        if (spec.length == Length::L)
            out.format(spec.text, va_arg(args, long double));
        else
            out.format(spec.text, va_arg(args, double));
        break;
    case 'c':
        if (spec.length == Length::l)
            // wint_t travels as its promoted type (int where it is 16 bits).
            out.format(spec.text, static_cast<wint_t>(va_arg(args, decltype(+wint_t{}))));
        else
            out.format(spec.text, va_arg(args, int));
        break;
    case 's':
        if (spec.length == Length::w) {
            const WCHAR* wide = va_arg(args, const WCHAR*);
            out.format(spec.text, wide ? narrowed(wide).c_str() : "(null)");
        } else if (spec.length == Length::l) {
            out.format(spec.text, va_arg(args, const wchar_t*));
        } else {
            out.format(spec.text, va_arg(args, const char*));
        }
        break;
    case 'p': out.format(spec.text, va_arg(args, void*)); break;
    case 'n': (void)va_arg(args, void*); break;
    case '%': out.put("%", 1); break;
    }
}

}  // namespace

size_t FormatLogText(char* buffer, size_t size, const char* format, va_list args)
{
    Output out{buffer, size};
    if (size > 0) buffer[0] = '\0';
    va_list rest;
    va_copy(rest, args);
    for (const char* at = format; *at;) {
        const char* percent = std::strchr(at, '%');
        if (!percent) {
            out.put(at, std::strlen(at));
            break;
        }
        out.put(at, static_cast<size_t>(percent - at));
        const char* after = percent + 1;
        Spec spec;
        if (parseSpec(after, spec, rest)) {
            formatOne(out, spec, rest);
        } else {
            // Not ours to interpret: the text stands as written.
            if (*after) ++after;
            out.put(percent, static_cast<size_t>(after - percent));
        }
        at = after;
    }
    va_end(rest);
    return out.length;
}
