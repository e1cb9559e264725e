#!/usr/bin/env python3
"""Writes the scenes of the activities' picture sequences (Actividad01b-d, 02b, 03b-d, 04b) and of the
model viewer (Modelos): each sequence scene has the same layout, and a picture stack of up to 30
pictures is long to write by hand. The output is the same byte for byte on every run; the files
are committed, so run it again after changing it:

    python3 tools/make_scenes.py            # into assets/scenes/
    python3 tools/make_scenes.py --out DIR  # into DIR
"""
import argparse
import json
import math
import os
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets", "scenes")
DARK = [0.1, 0.15, 0.3, 1]
SUB = [0.16, 0.26, 0.46, 1]
# The rounded button face, sliced with its corner radius as border so that its corners stay round
# however wide or low a button is.
BUTTON_FACE = {"texture": "pictures/boton.png", "type": "Sliced", "border": [18, 18, 18, 18]}


def fmt(value, indent):
    """Formats in the style of the existing scene files: an object on one line when it is short and
    has no children; components one per line."""
    pad = " " * indent
    if isinstance(value, dict) and "components" in value or isinstance(value, dict) and "id" in value:
        one = json.dumps(value, ensure_ascii=False)
        if "children" not in value and len(one) + indent <= 118:
            return pad + one
        lines = [pad + "{"]
        keys = list(value.keys())
        parts = []
        for k in keys:
            v = value[k]
            if k == "components":
                comps = [fmt_component(c, indent + 4) for c in v]
                parts.append(pad + '  "components": [\n' + ",\n".join(comps) + "\n" + pad + "  ]")
            elif k == "children":
                kids = [fmt(c, indent + 4) for c in v]
                parts.append(pad + '  "children": [\n' + ",\n".join(kids) + "\n" + pad + "  ]")
            else:
                parts.append(pad + "  " + json.dumps(k) + ": " + json.dumps(v, ensure_ascii=False))
        return pad + "{\n" + ",\n".join(parts) + "\n" + pad + "}"
    return pad + json.dumps(value, ensure_ascii=False)


def fmt_component(c, indent):
    pad = " " * indent
    one = json.dumps(c, ensure_ascii=False)
    if len(one) + indent <= 190:
        return pad + one
    # Long field sets: one field a line.
    fields = c.get("fields", {})
    inner = ",\n".join(pad + "    " + json.dumps(k) + ": " + json.dumps(v, ensure_ascii=False)
                       for k, v in fields.items())
    return pad + "{\n" + pad + '  "type": ' + json.dumps(c["type"]) + ",\n" + pad + '  "fields": {\n' + \
        inner + "\n" + pad + "  }\n" + pad + "}"


def write(name, objects):
    text = '{\n  "objects": [\n' + ",\n".join(fmt(o, 4) for o in objects) + "\n  ]\n}\n"
    json.loads(text)
    with open(os.path.join(ROOT, name + ".json"), "w", encoding="utf-8") as f:
        f.write(text)


def rect(amin, amax, omin=(0, 0), omax=(0, 0)):
    return {"type": "RectTransform", "fields": {"anchorMin": list(amin), "anchorMax": list(amax),
                                                 "offsetMin": list(omin), "offsetMax": list(omax)}}


def centered(x0, y0, x1, y1, anchor=(0.5, 0.5)):
    return rect(anchor, anchor, (x0, y0), (x1, y1))


def text(t, size, color=None):
    f = {"text": t, "fontSize": size}
    if color:
        f["color"] = color
    return {"type": "Text", "fields": f}


def label_child(oid, name, t, size, color=None):
    return {"id": oid, "name": name, "components": [rect((0, 0), (1, 1)), text(t, size, color)]}


SOUND = {"id": "sonido", "name": "Sonido", "components": [{"type": "AudioSource"}]}
HOME = {"id": "inicio", "name": "Inicio", "components": [
    {"type": "Interfaz", "fields": {"Inicio": "pictures/inicio.png", "Mi_interfaz": "skins/interfaz.json",
                                    "fuente": "sonido", "miAudio": "audio/click.wav"}}]}


def camera(background):
    return {"id": "camara", "name": "Main Camera", "position": [0, 1, -10],
            "components": [{"type": "Camera", "fields": {"background": background}}]}


def nav_button(oid, name, scene, label, box, anchor):
    x0, y0, x1, y1 = box
    return {"id": oid, "name": name, "components": [
        centered(x0, y0, x1, y1, anchor),
        {"type": "Image", "fields": dict(BUTTON_FACE)},
        {"type": "Cargar_Escena", "fields": {"escena": scene, "fuente": "sonido", "miAudio": "audio/click.wav"}},
        {"type": "Button", "fields": {"onClick": [{"object": oid, "component": "Cargar_Escena", "operation": "cargar"}]}}],
        "children": [label_child(oid + "Texto", name + "Texto", label, 16)]}


# The block of a sequence scene, in pixels from the middle of the area under the subtitle: the
# picture, the slider, its labels, then the tabs.
PIC = (-168, -50.5, 168, 159.5)
FRAME = (-171, -53.5, 171, 162.5)
SLIDER = (-168, -92.5, 168, -74.5)
LABELS_Y = (-120.5, -100.5)
TABS_Y = (-162.5, -128.5)
TAB_X = [(-168, -60), (-54, 54), (60, 168)]


def sequence_scene(scene, component, folder, count, title, subtitle, first, last, top, tabs, note,
                   keep_scene_alpha=()):
    pictures = []
    for k in range(1, count + 1):
        alpha = 0 if k in keep_scene_alpha else 1
        pictures.append({"id": "imagen%d" % k, "name": "Imagen%02d" % k, "components": [
            centered(*PIC), {"type": "Image", "fields": {"texture": "pictures/%s/%02d.png" % (folder, k),
                                                        "color": [1, 1, 1, alpha], "raycastTarget": False}}]})
    block = [
        {"id": "marco", "name": "Marco", "components": [
            centered(*FRAME), {"type": "Image", "fields": {"color": [0.16, 0.19, 0.25, 1], "raycastTarget": False}}]},
        {"id": "promedio", "name": "Promedio", "components": [
            centered(*PIC), {"type": "Image", "fields": {"texture": "pictures/%s/promedio.png" % folder,
                                                        "raycastTarget": False}}]},
    ] + pictures + [
        {"id": "deslizador", "name": "Deslizador", "components": [
            centered(*SLIDER), {"type": "Image", "fields": {"color": [0.72, 0.76, 0.84, 1]}},
            {"type": "Slider", "fields": {"minValue": 0, "maxValue": top}}]},
        {"id": "desde", "name": "Desde", "components": [
            centered(-180, LABELS_Y[0], -120, LABELS_Y[1]), text(first, 16, DARK)]},
        {"id": "indicacion", "name": "Indicacion", "components": [
            centered(-116, LABELS_Y[0], 116, LABELS_Y[1]), text("Desliza para avanzar", 15, SUB)]},
        {"id": "hasta", "name": "Hasta", "components": [
            centered(120, LABELS_Y[0], 180, LABELS_Y[1]), text(last, 16, DARK)]},
    ]
    if tabs:
        for i, (tid, name, label, target) in enumerate(tabs):
            x0, x1 = TAB_X[i]
            box = (x0, TABS_Y[0], x1, TABS_Y[1])
            if target == scene:
                block.append({"id": tid, "name": name, "components": [
                    centered(*box), {"type": "Image", "fields": dict(BUTTON_FACE,
                                                                     color=[0.1, 0.45, 0.9, 1])}],
                    "children": [label_child(tid + "Texto", name + "Texto", label, 16, [1, 1, 1, 1])]})
            else:
                block.append(nav_button(tid, name, target, label, box, (0.5, 0.5)))
    if note:
        block.append({"id": "nota", "name": "Nota", "components": [
            centered(-180, TABS_Y[0], 180, TABS_Y[1]), text(note, 15, SUB)]})
    fields = {"imagen%02d" % k: "imagen%d" % k for k in range(1, count + 1)}
    fields["slide"] = "deslizador"
    objects = [
        SOUND, HOME,
        {"id": "lienzo", "name": "Lienzo", "components": [{"type": "Canvas"}, rect((0, 0), (1, 1))],
         "children": [
             {"id": "fondo", "name": "Fondo", "components": [
                 rect((0, 0), (1, 1)), {"type": "Image", "fields": {"texture": "pictures/fondo.png", "raycastTarget": False}}]},
             {"id": "titulo", "name": "Titulo", "components": [rect((0.2, 0.84), (0.8, 0.98)), text(title, 24, DARK)]},
             {"id": "subtitulo", "name": "Subtitulo", "components": [rect((0.2, 0.76), (0.8, 0.84)), text(subtitle, 19, SUB)]},
             {"id": "zona", "name": "Zona", "components": [rect((0, 0), (1, 0.76))], "children": block},
         ]},
        {"id": "control", "name": "Secuencia", "components": [{"type": component, "fields": fields}]},
        camera([0.91, 0.94, 1, 1]),
    ]
    write(scene, objects)


A1 = "Río Petorca: La Mega Sequía"
A1_TABS = [("pestanaEmbalse", "PestanaEmbalse", "Embalse", "Actividad01b"),
           ("pestanaRio", "PestanaRio", "Río", "Actividad01c"),
           ("pestanaCultivos", "PestanaCultivos", "Cultivos", "Actividad01d")]
A3 = "Parque La Campana: El bosque se seca"
A3_TABS = [("pestanaBosque", "PestanaBosque", "Bosque", "Actividad03b"),
           ("pestanaEstero", "PestanaEstero", "Estero", "Actividad03c"),
           ("pestanaSatelite", "PestanaSatelite", "Satélite", "Actividad03d")]


def write_sequences():
    # Each slider ends just below the top of its table's covered range: at the top itself no window
    # applies and the last picture would keep whatever it had.
    sequence_scene("Actividad01b", "CambiarImagen01b", "embalse", 8, A1, "El embalse se vacía",
                   "2008", "2022", 9.499, A1_TABS, None)
    sequence_scene("Actividad01c", "CambiarImagen01c", "rio", 6, A1, "El río se corta",
                   "2010", "2020", 7.499, A1_TABS, None)
    sequence_scene("Actividad01d", "CambiarImagen01d", "cultivos", 5, A1, "Los campos se secan",
                   "2010", "2022", 5.999, A1_TABS, None)
    sequence_scene("Actividad02b", "CambiarImagen01c", "glaciar", 6,
                   "Glaciares Cuenca de Aconcagua: Cambios en los últimos 30 años",
                   "El glaciar retrocede y adelgaza", "1990", "2020", 7.499, None,
                   "Una imagen cada seis años")
    sequence_scene("Actividad03b", "CambiarImagen03", "bosque", 19, A3, "Los árboles se secan",
                   "2005", "2023", 25.999, A3_TABS, None, keep_scene_alpha=(12,))
    sequence_scene("Actividad03c", "CambiarImagen03b", "estero", 18, A3, "El estero se seca",
                   "2006", "2023", 24.499, A3_TABS, None, keep_scene_alpha=(12,))
    sequence_scene("Actividad03d", "CambiarImagen03c", "satelite", 30, A3, "Vista desde un satélite",
                   "1994", "2023", 42.499, A3_TABS, None, keep_scene_alpha=(12, 22))
    sequence_scene("Actividad04b", "CambiarImagen04", "valparaiso", 4,
                   "Área Metropolitana de Valparaíso: Cambios Globales", "La ciudad crece",
                   "1990", "2020", 4.499, None, "Una imagen por década")


# The model viewer. The camera at (0, 0, -10) looks along +z with a vertical field of view of 60
# degrees, so a screen row at a fraction f of the height from the top lies, on the plane z = -5
# (5 units ahead), at y = (0.5 - f) * 2 * 5 * tan(30 degrees): the same on every screen shape.
# The tap targets are bands of that plane, as wide as any screen, in front of the heart's
# collider (which reaches z = -3.2): the row of the swap buttons split at x = 0 (the middle of
# every screen), the sliders' row (a band with no action, so that a drag on a slider does not
# also turn the heart behind it) and the video row. The UI draws the buttons' faces over them.
HALF = 5 * math.tan(math.radians(30))


def band_y(f_top, f_bottom):
    y0, y1 = (0.5 - f_top) * 2 * HALF, (0.5 - f_bottom) * 2 * HALF
    return round((y0 + y1) / 2, 4), round(y0 - y1, 4)


def band(oid, name, rows, x_center, comps):
    y, h = band_y(*rows)
    return {"id": oid, "name": name, "position": [0, y, -5], "components": [
        {"type": "BoxCollider", "fields": {"size": [20 if x_center else 40, h, 0.1], "center": [x_center, 0, 0]}}] + comps}


SWAP = (0.63, 0.72)
SLIDERS = (0.72, 0.85)
VIDEO = (0.85, 1.0)
TEXTURES = ["musculo", "arterias", "venas", "capas", "calor", "zonas", "malla"]
YEARS = ["t1988", "t1992", "t1996", "t2000", "t2004", "t2016", "t2020"]


def face(oid, name, amin, amax, label, size=18):
    return {"id": oid, "name": name, "components": [
        rect(amin, amax), {"type": "Image", "fields": dict(BUTTON_FACE)}],
        "children": [label_child(oid + "Texto", name + "Texto", label, size)]}

def write_models():
    material_fields = {"slider": "textura"}
    material_fields.update({y: "pictures/texturas/%s.png" % t for y, t in zip(YEARS, TEXTURES)})
    hearts = {"corazon01": "corazon", "corazon02": "interior"}
    modelos = [
        SOUND, HOME,
        {"id": "camara", "name": "Main Camera", "position": [0, 0, -10],
         "components": [{"type": "Camera", "fields": {"background": [0.91, 0.94, 1, 1]}}]},
        {"id": "corazon", "name": "Corazon", "position": [0, 0.9, 0], "components": [
            {"type": "MeshFilter", "fields": {"mesh": "models/corazon01.gltf"}},
            {"type": "MeshRenderer", "fields": {"materials": ["materials/corazon_texturas.json"]}},
            {"type": "rotate"},
            {"type": "OpacityController", "fields": {"mainSlider": "opacidad"}},
            {"type": "change_material", "fields": material_fields}]},
        {"id": "interior", "name": "CorazonInterior", "active": False, "position": [0, 0.83, 0], "components": [
            {"type": "MeshFilter", "fields": {"mesh": "models/corazon02.gltf"}},
            {"type": "MeshRenderer", "fields": {"materials": ["materials/corazon_interior_corte.json"]}},
            {"type": "rotate"}]},
        band("verExterior", "VerExterior", SWAP, -10, [{"type": "Cam_corazon02", "fields": hearts}]),
        band("verInterior", "VerInterior", SWAP, 10, [{"type": "Cam_corazon01", "fields": hearts}]),
        band("escudo", "Escudo", SLIDERS, 0, []),
        band("video", "Video", VIDEO, 0, [{"type": "Escena_04"}]),
        {"id": "lienzo", "name": "Lienzo", "components": [{"type": "Canvas"}, rect((0, 0), (1, 1))], "children": [
            {"id": "titulo", "name": "Titulo", "components": [rect((0.2, 0.84), (0.8, 0.98)), text("Modelos 3D: el corazón", 22, DARK)]},
            {"id": "indicacion", "name": "Indicacion", "components": [
                rect((0.2, 0.76), (0.8, 0.84)), text("Arrastra de lado a lado", 18, SUB)]},
            face("botonExterior", "BotonExterior", (0.06, 0.285), (0.47, 0.365), "Ver por fuera"),
            face("botonInterior", "BotonInterior", (0.53, 0.285), (0.94, 0.365), "Ver por dentro"),
            {"id": "texturaTexto", "name": "TexturaTexto", "components": [
                rect((0.06, 0.215), (0.46, 0.275)), text("Textura", 16, DARK)]},
            {"id": "textura", "name": "Textura", "components": [
                rect((0.06, 0.185), (0.46, 0.185), (0, -9), (0, 9)),
                {"type": "Image", "fields": {"color": [0.72, 0.76, 0.84, 1]}},
                {"type": "Slider", "fields": {"minValue": 0, "maxValue": 6, "wholeNumbers": True, "onValueChanged": [
                    {"object": "corazon", "component": "change_material", "operation": "UpdateObject"}]}}]},
            {"id": "opacidadTexto", "name": "OpacidadTexto", "components": [
                rect((0.54, 0.215), (0.94, 0.275)), text("Opacidad", 16, DARK)]},
            {"id": "opacidad", "name": "Opacidad", "components": [
                rect((0.54, 0.185), (0.94, 0.185), (0, -9), (0, 9)),
                {"type": "Image", "fields": {"color": [0.72, 0.76, 0.84, 1]}},
                {"type": "Slider", "fields": {"minValue": 0, "maxValue": 1, "value": 1, "onValueChanged": [
                    {"object": "corazon", "component": "OpacityController", "operation": "UpdateObject"}]}}]},
            face("botonVideo", "BotonVideo", (0.25, 0.025), (0.75, 0.125), "Ver el video del corazón"),
        ]},
    ]
    write("Modelos", modelos)


def main(argv):
    global ROOT
    parser = argparse.ArgumentParser(description="Write the sequence and model scenes.")
    parser.add_argument("--out", default=ROOT,
                        help="the folder to write into (default: assets/scenes/)")
    ROOT = os.path.normpath(parser.parse_args(argv).out)
    os.makedirs(ROOT, exist_ok=True)
    write_sequences()
    write_models()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
