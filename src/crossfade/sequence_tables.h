// The seven sequence tables, each declared once for its member, row for row: window number, lower
// bound (in), upper bound (out), the picture written (K for imagK, with its stored colour tempK),
// the alpha rule with its constant, and the "also" entries.
//
// The four short members run the first rows of one shared rhythm; the three long ones carry it on
// to 19, 18 and 30 pictures. Every window is one unit wide with its constant equal to its lower
// bound. Picture 1 only fades out; each later picture fades in and then out over the next unit,
// and the last one only fades in. The fade-ins of pictures 2 to 6 begin 1.5 units apart (0.5, 2,
// 3.5, 5, 6.5); picture 7 begins at 7, half a unit after picture 6, and from there the step of
// 1.5 resumes (8.5, 10, ...). That is why window 12 (lo 7) comes after window 11 (lo 7.5).
#pragma once

#include "crossfade/cross_fade.h"

namespace aula::crossfade {

// CambiarImagen01b: 8 pictures, 14 windows, 0 <= v < 9.5.
inline constexpr Window kCambiarImagen01bWindows[] = {
    // clang-format off
    //     #   lo     hi     pic alpha, also
    window(1,  0.0f,  1.0f,  1,  fadeOut(0.0f)),
    window(2,  0.5f,  1.5f,  2,  fadeIn(0.5f)),
    window(3,  1.5f,  2.5f,  2,  fadeOut(1.5f)),
    window(4,  2.0f,  3.0f,  3,  fadeIn(2.0f)),
    window(5,  3.0f,  4.0f,  3,  fadeOut(3.0f)),
    window(6,  3.5f,  4.5f,  4,  fadeIn(3.5f)),
    window(7,  4.5f,  5.5f,  4,  fadeOut(4.5f)),
    window(8,  5.0f,  6.0f,  5,  fadeIn(5.0f)),
    window(9,  6.0f,  7.0f,  5,  fadeOut(6.0f)),
    window(10, 6.5f,  7.5f,  6,  fadeIn(6.5f)),
    window(11, 7.5f,  8.5f,  6,  fadeOut(7.5f)),
    window(12, 7.0f,  8.0f,  7,  fadeIn(7.0f)),
    window(13, 8.0f,  9.0f,  7,  fadeOut(8.0f)),
    window(14, 8.5f,  9.5f,  8,  fadeIn(8.5f)),
    // clang-format on
};

// CambiarImagen01c: 6 pictures, 10 windows, 0 <= v < 7.5.
inline constexpr Window kCambiarImagen01cWindows[] = {
    // clang-format off
    //     #   lo     hi     pic alpha, also
    window(1,  0.0f,  1.0f,  1,  fadeOut(0.0f)),
    window(2,  0.5f,  1.5f,  2,  fadeIn(0.5f)),
    window(3,  1.5f,  2.5f,  2,  fadeOut(1.5f)),
    window(4,  2.0f,  3.0f,  3,  fadeIn(2.0f)),
    window(5,  3.0f,  4.0f,  3,  fadeOut(3.0f)),
    window(6,  3.5f,  4.5f,  4,  fadeIn(3.5f)),
    window(7,  4.5f,  5.5f,  4,  fadeOut(4.5f)),
    window(8,  5.0f,  6.0f,  5,  fadeIn(5.0f)),
    window(9,  6.0f,  7.0f,  5,  fadeOut(6.0f)),
    window(10, 6.5f,  7.5f,  6,  fadeIn(6.5f)),
    // clang-format on
};

// CambiarImagen01d: 5 pictures, 8 windows, 0 <= v < 6.
inline constexpr Window kCambiarImagen01dWindows[] = {
    // clang-format off
    //     #   lo     hi     pic alpha, also
    window(1,  0.0f,  1.0f,  1,  fadeOut(0.0f)),
    window(2,  0.5f,  1.5f,  2,  fadeIn(0.5f)),
    window(3,  1.5f,  2.5f,  2,  fadeOut(1.5f)),
    window(4,  2.0f,  3.0f,  3,  fadeIn(2.0f)),
    window(5,  3.0f,  4.0f,  3,  fadeOut(3.0f)),
    window(6,  3.5f,  4.5f,  4,  fadeIn(3.5f)),
    window(7,  4.5f,  5.5f,  4,  fadeOut(4.5f)),
    window(8,  5.0f,  6.0f,  5,  fadeIn(5.0f)),
    // clang-format on
};

// CambiarImagen04: 4 pictures, 6 windows, 0 <= v < 4.5.
inline constexpr Window kCambiarImagen04Windows[] = {
    // clang-format off
    //     #   lo     hi     pic alpha, also
    window(1,  0.0f,  1.0f,  1,  fadeOut(0.0f)),
    window(2,  0.5f,  1.5f,  2,  fadeIn(0.5f)),
    window(3,  1.5f,  2.5f,  2,  fadeOut(1.5f)),
    window(4,  2.0f,  3.0f,  3,  fadeIn(2.0f)),
    window(5,  3.0f,  4.0f,  3,  fadeOut(3.0f)),
    window(6,  3.5f,  4.5f,  4,  fadeIn(3.5f)),
    // clang-format on
};

// CambiarImagen03: 19 pictures, 36 windows, 0 <= v < 26; no also entries.
inline constexpr Window kCambiarImagen03Windows[] = {
    // clang-format off
    //     #   lo     hi     pic alpha, also
    window(1,  0.0f,  1.0f,  1,  fadeOut(0.0f)),
    window(2,  0.5f,  1.5f,  2,  fadeIn(0.5f)),
    window(3,  1.5f,  2.5f,  2,  fadeOut(1.5f)),
    window(4,  2.0f,  3.0f,  3,  fadeIn(2.0f)),
    window(5,  3.0f,  4.0f,  3,  fadeOut(3.0f)),
    window(6,  3.5f,  4.5f,  4,  fadeIn(3.5f)),
    window(7,  4.5f,  5.5f,  4,  fadeOut(4.5f)),
    window(8,  5.0f,  6.0f,  5,  fadeIn(5.0f)),
    window(9,  6.0f,  7.0f,  5,  fadeOut(6.0f)),
    window(10, 6.5f,  7.5f,  6,  fadeIn(6.5f)),
    window(11, 7.5f,  8.5f,  6,  fadeOut(7.5f)),
    window(12, 7.0f,  8.0f,  7,  fadeIn(7.0f)),
    window(13, 8.0f,  9.0f,  7,  fadeOut(8.0f)),
    window(14, 8.5f,  9.5f,  8,  fadeIn(8.5f)),
    window(15, 9.5f,  10.5f, 8,  fadeOut(9.5f)),
    window(16, 10.0f, 11.0f, 9,  fadeIn(10.0f)),
    window(17, 11.0f, 12.0f, 9,  fadeOut(11.0f)),
    window(18, 11.5f, 12.5f, 10, fadeIn(11.5f)),
    window(19, 12.5f, 13.5f, 10, fadeOut(12.5f)),
    window(20, 13.0f, 14.0f, 11, fadeIn(13.0f)),
    window(21, 14.0f, 15.0f, 11, fadeOut(14.0f)),
    window(22, 14.5f, 15.5f, 12, fadeIn(14.5f)),
    window(23, 15.5f, 16.5f, 12, fadeOut(15.5f)),
    window(24, 16.0f, 17.0f, 13, fadeIn(16.0f)),
    window(25, 17.0f, 18.0f, 13, fadeOut(17.0f)),
    window(26, 17.5f, 18.5f, 14, fadeIn(17.5f)),
    window(27, 18.5f, 19.5f, 14, fadeOut(18.5f)),
    window(28, 19.0f, 20.0f, 15, fadeIn(19.0f)),
    window(29, 20.0f, 21.0f, 15, fadeOut(20.0f)),
    window(30, 20.5f, 21.5f, 16, fadeIn(20.5f)),
    window(31, 21.5f, 22.5f, 16, fadeOut(21.5f)),
    window(32, 22.0f, 23.0f, 17, fadeIn(22.0f)),
    window(33, 23.0f, 24.0f, 17, fadeOut(23.0f)),
    window(34, 23.5f, 24.5f, 18, fadeIn(23.5f)),
    window(35, 24.5f, 25.5f, 18, fadeOut(24.5f)),
    window(36, 25.0f, 26.0f, 19, fadeIn(25.0f)),
    // clang-format on
};

// CambiarImagen03b: 18 pictures, 34 windows, 0 <= v < 24.5. Its one also entry, on window 33
// (the fade-out of picture 17), holds picture 18 clear for 23 <= v < 23.5, before its fade-in.
inline constexpr Window kCambiarImagen03bWindows[] = {
    // clang-format off
    //     #   lo     hi     pic alpha, also
    window(1,  0.0f,  1.0f,  1,  fadeOut(0.0f)),
    window(2,  0.5f,  1.5f,  2,  fadeIn(0.5f)),
    window(3,  1.5f,  2.5f,  2,  fadeOut(1.5f)),
    window(4,  2.0f,  3.0f,  3,  fadeIn(2.0f)),
    window(5,  3.0f,  4.0f,  3,  fadeOut(3.0f)),
    window(6,  3.5f,  4.5f,  4,  fadeIn(3.5f)),
    window(7,  4.5f,  5.5f,  4,  fadeOut(4.5f)),
    window(8,  5.0f,  6.0f,  5,  fadeIn(5.0f)),
    window(9,  6.0f,  7.0f,  5,  fadeOut(6.0f)),
    window(10, 6.5f,  7.5f,  6,  fadeIn(6.5f)),
    window(11, 7.5f,  8.5f,  6,  fadeOut(7.5f)),
    window(12, 7.0f,  8.0f,  7,  fadeIn(7.0f)),
    window(13, 8.0f,  9.0f,  7,  fadeOut(8.0f)),
    window(14, 8.5f,  9.5f,  8,  fadeIn(8.5f)),
    window(15, 9.5f,  10.5f, 8,  fadeOut(9.5f)),
    window(16, 10.0f, 11.0f, 9,  fadeIn(10.0f)),
    window(17, 11.0f, 12.0f, 9,  fadeOut(11.0f)),
    window(18, 11.5f, 12.5f, 10, fadeIn(11.5f)),
    window(19, 12.5f, 13.5f, 10, fadeOut(12.5f)),
    window(20, 13.0f, 14.0f, 11, fadeIn(13.0f)),
    window(21, 14.0f, 15.0f, 11, fadeOut(14.0f)),
    window(22, 14.5f, 15.5f, 12, fadeIn(14.5f)),
    window(23, 15.5f, 16.5f, 12, fadeOut(15.5f)),
    window(24, 16.0f, 17.0f, 13, fadeIn(16.0f)),
    window(25, 17.0f, 18.0f, 13, fadeOut(17.0f)),
    window(26, 17.5f, 18.5f, 14, fadeIn(17.5f)),
    window(27, 18.5f, 19.5f, 14, fadeOut(18.5f)),
    window(28, 19.0f, 20.0f, 15, fadeIn(19.0f)),
    window(29, 20.0f, 21.0f, 15, fadeOut(20.0f)),
    window(30, 20.5f, 21.5f, 16, fadeIn(20.5f)),
    window(31, 21.5f, 22.5f, 16, fadeOut(21.5f)),
    window(32, 22.0f, 23.0f, 17, fadeIn(22.0f)),
    window(33, 23.0f, 24.0f, 17, fadeOut(23.0f), {force(18, 0.0f)}),
    window(34, 23.5f, 24.5f, 18, fadeIn(23.5f)),
    // clang-format on
};

// CambiarImagen03c: 30 pictures, 58 windows, 0 <= v < 42.5. Window 1 and the fade-out of every
// picture K from 2 to 29 also clear picture K + 1. That forced 0 lasts until the forced picture's
// own fade-in, later in the table, writes it in the same frame: half a unit on, except after
// window 11, where window 12 or 13 always writes picture 7 next.
inline constexpr Window kCambiarImagen03cWindows[] = {
    // clang-format off
    //     #   lo     hi     pic alpha, also
    window(1,  0.0f,  1.0f,  1,  fadeOut(0.0f), {force(2, 0.0f)}),
    window(2,  0.5f,  1.5f,  2,  fadeIn(0.5f)),
    window(3,  1.5f,  2.5f,  2,  fadeOut(1.5f), {force(3, 0.0f)}),
    window(4,  2.0f,  3.0f,  3,  fadeIn(2.0f)),
    window(5,  3.0f,  4.0f,  3,  fadeOut(3.0f), {force(4, 0.0f)}),
    window(6,  3.5f,  4.5f,  4,  fadeIn(3.5f)),
    window(7,  4.5f,  5.5f,  4,  fadeOut(4.5f), {force(5, 0.0f)}),
    window(8,  5.0f,  6.0f,  5,  fadeIn(5.0f)),
    window(9,  6.0f,  7.0f,  5,  fadeOut(6.0f), {force(6, 0.0f)}),
    window(10, 6.5f,  7.5f,  6,  fadeIn(6.5f)),
    window(11, 7.5f,  8.5f,  6,  fadeOut(7.5f), {force(7, 0.0f)}),
    window(12, 7.0f,  8.0f,  7,  fadeIn(7.0f)),
    window(13, 8.0f,  9.0f,  7,  fadeOut(8.0f), {force(8, 0.0f)}),
    window(14, 8.5f,  9.5f,  8,  fadeIn(8.5f)),
    window(15, 9.5f,  10.5f, 8,  fadeOut(9.5f), {force(9, 0.0f)}),
    window(16, 10.0f, 11.0f, 9,  fadeIn(10.0f)),
    window(17, 11.0f, 12.0f, 9,  fadeOut(11.0f), {force(10, 0.0f)}),
    window(18, 11.5f, 12.5f, 10, fadeIn(11.5f)),
    window(19, 12.5f, 13.5f, 10, fadeOut(12.5f), {force(11, 0.0f)}),
    window(20, 13.0f, 14.0f, 11, fadeIn(13.0f)),
    window(21, 14.0f, 15.0f, 11, fadeOut(14.0f), {force(12, 0.0f)}),
    window(22, 14.5f, 15.5f, 12, fadeIn(14.5f)),
    window(23, 15.5f, 16.5f, 12, fadeOut(15.5f), {force(13, 0.0f)}),
    window(24, 16.0f, 17.0f, 13, fadeIn(16.0f)),
    window(25, 17.0f, 18.0f, 13, fadeOut(17.0f), {force(14, 0.0f)}),
    window(26, 17.5f, 18.5f, 14, fadeIn(17.5f)),
    window(27, 18.5f, 19.5f, 14, fadeOut(18.5f), {force(15, 0.0f)}),
    window(28, 19.0f, 20.0f, 15, fadeIn(19.0f)),
    window(29, 20.0f, 21.0f, 15, fadeOut(20.0f), {force(16, 0.0f)}),
    window(30, 20.5f, 21.5f, 16, fadeIn(20.5f)),
    window(31, 21.5f, 22.5f, 16, fadeOut(21.5f), {force(17, 0.0f)}),
    window(32, 22.0f, 23.0f, 17, fadeIn(22.0f)),
    window(33, 23.0f, 24.0f, 17, fadeOut(23.0f), {force(18, 0.0f)}),
    window(34, 23.5f, 24.5f, 18, fadeIn(23.5f)),
    window(35, 24.5f, 25.5f, 18, fadeOut(24.5f), {force(19, 0.0f)}),
    window(36, 25.0f, 26.0f, 19, fadeIn(25.0f)),
    window(37, 26.0f, 27.0f, 19, fadeOut(26.0f), {force(20, 0.0f)}),
    window(38, 26.5f, 27.5f, 20, fadeIn(26.5f)),
    window(39, 27.5f, 28.5f, 20, fadeOut(27.5f), {force(21, 0.0f)}),
    window(40, 28.0f, 29.0f, 21, fadeIn(28.0f)),
    window(41, 29.0f, 30.0f, 21, fadeOut(29.0f), {force(22, 0.0f)}),
    window(42, 29.5f, 30.5f, 22, fadeIn(29.5f)),
    window(43, 30.5f, 31.5f, 22, fadeOut(30.5f), {force(23, 0.0f)}),
    window(44, 31.0f, 32.0f, 23, fadeIn(31.0f)),
    window(45, 32.0f, 33.0f, 23, fadeOut(32.0f), {force(24, 0.0f)}),
    window(46, 32.5f, 33.5f, 24, fadeIn(32.5f)),
    window(47, 33.5f, 34.5f, 24, fadeOut(33.5f), {force(25, 0.0f)}),
    window(48, 34.0f, 35.0f, 25, fadeIn(34.0f)),
    window(49, 35.0f, 36.0f, 25, fadeOut(35.0f), {force(26, 0.0f)}),
    window(50, 35.5f, 36.5f, 26, fadeIn(35.5f)),
    window(51, 36.5f, 37.5f, 26, fadeOut(36.5f), {force(27, 0.0f)}),
    window(52, 37.0f, 38.0f, 27, fadeIn(37.0f)),
    window(53, 38.0f, 39.0f, 27, fadeOut(38.0f), {force(28, 0.0f)}),
    window(54, 38.5f, 39.5f, 28, fadeIn(38.5f)),
    window(55, 39.5f, 40.5f, 28, fadeOut(39.5f), {force(29, 0.0f)}),
    window(56, 40.0f, 41.0f, 29, fadeIn(40.0f)),
    window(57, 41.0f, 42.0f, 29, fadeOut(41.0f), {force(30, 0.0f)}),
    window(58, 41.5f, 42.5f, 30, fadeIn(41.5f)),
    // clang-format on
};

// The pictures that keep the alpha the scene gave them at start-up.
inline constexpr int kKeepPicture12[] = {12};
inline constexpr int kKeepPictures12And22[] = {12, 22};

inline constexpr Sequence kCambiarImagen01b{"CambiarImagen01b", 8, kCambiarImagen01bWindows, {}};
inline constexpr Sequence kCambiarImagen01c{"CambiarImagen01c", 6, kCambiarImagen01cWindows, {}};
inline constexpr Sequence kCambiarImagen01d{"CambiarImagen01d", 5, kCambiarImagen01dWindows, {}};
inline constexpr Sequence kCambiarImagen04{"CambiarImagen04", 4, kCambiarImagen04Windows, {}};
inline constexpr Sequence kCambiarImagen03{"CambiarImagen03", 19, kCambiarImagen03Windows,
                                           kKeepPicture12};
inline constexpr Sequence kCambiarImagen03b{"CambiarImagen03b", 18, kCambiarImagen03bWindows,
                                            kKeepPicture12};
inline constexpr Sequence kCambiarImagen03c{"CambiarImagen03c", 30, kCambiarImagen03cWindows,
                                            kKeepPictures12And22};

} // namespace aula::crossfade
