// The seven cross-fade controllers. Each is a component type of its own, with its own picture
// count and its own table (sequence_tables.h); the fields, the start-up step, the frame step and
// the empty `UpdateObject` are the ones `CrossFadeController` gives them all.
#pragma once

#include "crossfade/cross_fade.h"
#include "crossfade/sequence_tables.h"

#include <string_view>

namespace aula {

class CambiarImagen01b : public CrossFadeController<CambiarImagen01b, 8> {
public:
    static constexpr std::string_view kTypeName = "CambiarImagen01b";
    static constexpr const crossfade::Sequence& kSequence = crossfade::kCambiarImagen01b;
};

class CambiarImagen01c : public CrossFadeController<CambiarImagen01c, 6> {
public:
    static constexpr std::string_view kTypeName = "CambiarImagen01c";
    static constexpr const crossfade::Sequence& kSequence = crossfade::kCambiarImagen01c;
};

class CambiarImagen01d : public CrossFadeController<CambiarImagen01d, 5> {
public:
    static constexpr std::string_view kTypeName = "CambiarImagen01d";
    static constexpr const crossfade::Sequence& kSequence = crossfade::kCambiarImagen01d;
};

class CambiarImagen04 : public CrossFadeController<CambiarImagen04, 4> {
public:
    static constexpr std::string_view kTypeName = "CambiarImagen04";
    static constexpr const crossfade::Sequence& kSequence = crossfade::kCambiarImagen04;
};

class CambiarImagen03 : public CrossFadeController<CambiarImagen03, 19> {
public:
    static constexpr std::string_view kTypeName = "CambiarImagen03";
    static constexpr const crossfade::Sequence& kSequence = crossfade::kCambiarImagen03;
};

class CambiarImagen03b : public CrossFadeController<CambiarImagen03b, 18> {
public:
    static constexpr std::string_view kTypeName = "CambiarImagen03b";
    static constexpr const crossfade::Sequence& kSequence = crossfade::kCambiarImagen03b;
};

class CambiarImagen03c : public CrossFadeController<CambiarImagen03c, 30> {
public:
    static constexpr std::string_view kTypeName = "CambiarImagen03c";
    static constexpr const crossfade::Sequence& kSequence = crossfade::kCambiarImagen03c;
};

} // namespace aula
