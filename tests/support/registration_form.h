// The registration form the tests build, on 800 x 480: the field Correo over [100, 300]-[500, 360]
// and the send button Enviar at [100, 100]-[300, 160] (centre pixel 200, 350), whose click runs
// enviar_correo's enviaCorreo with the field's address. A test adds its own canvas children
// (between the field and the button, so that they lie over the field) and objects beside the
// canvas, each a JSON object, comma-separated.
#pragma once

#include <string>
#include <string_view>

namespace aula::test {

inline std::string registrationFormScene(std::string_view moreChildren = {},
                                         std::string_view moreObjects = {}) {
    std::string scene = R"({"objects": [
  {"id": "canvas", "name": "Canvas", "components": [{"type": "Canvas"}, {"type": "RectTransform"}],
   "children": [
    {"id": "correo", "name": "Correo", "components": [
      {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 0],
                                           "offsetMin": [100, 300], "offsetMax": [500, 360]}},
      {"type": "Image"}, {"type": "InputField"}]},
)";
    if (!moreChildren.empty())
        scene.append(moreChildren).append(",\n");
    scene += R"(    {"id": "enviar", "name": "Enviar", "components": [
      {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 0],
                                           "offsetMin": [100, 100], "offsetMax": [300, 160]}},
      {"type": "Image"},
      {"type": "enviar_correo", "fields": {"correo": "correo"}},
      {"type": "Button", "fields": {"onClick": [
        {"object": "enviar", "component": "enviar_correo", "operation": "enviaCorreo"}]}}]}]})";
    if (!moreObjects.empty())
        scene.append(",\n").append(moreObjects);
    return scene + "\n]}";
}

} // namespace aula::test
