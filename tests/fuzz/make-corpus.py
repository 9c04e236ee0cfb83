#!/usr/bin/env python3
"""Writes the state fuzzer's seed corpus: state blobs in JUCE's binary XML wrapper, sound and broken."""

import pathlib
import struct

corpus = pathlib.Path(__file__).resolve().parent / "corpus"
magic = 0x21324356


def wrap(text, declaredLength=None):
    body = text.encode("utf-8") if isinstance(text, str) else text
    length = len(body) if declaredLength is None else declaredLength
    return struct.pack("<II", magic, length) + body + b"\0"


def state(attributes, tag="MorvaneState"):
    pairs = "".join(f' {name}="{value}"' for name, value in attributes)
    return f'<?xml version="1.0" encoding="UTF-8"?> <{tag}{pairs}/>'


defaults = [("themeIndex", "0"), ("tileMask", "1ff"), ("editPaneOpen", "0"), ("editorWidth", "250"),
            ("editorHeight", "178"), ("layoutMode", "0"), ("readoutSpeedIndex", "2")]

overrides = [("themeIndex", "3"), ("tileMask", "a5"), ("editPaneOpen", "1"), ("editorWidth", "640"),
             ("editorHeight", "412"), ("layoutMode", "1"), ("readoutSpeedIndex", "4"),
             ("themeColour0", "ff000001"), ("themeColour8", "ff102030"), ("themeColour29", "ff")]

crafted = [("themeIndex", "-2147483648"), ("tileMask", "fffffffff200"), ("editPaneOpen", " yes"),
           ("editorWidth", "99999999999"), ("editorHeight", "-2147483649"), ("layoutMode", "  3x"),
           ("readoutSpeedIndex", "&#x34;"), ("themeColour7", "0xffffffffffffffffff"), ("themeColour30", "ff00ff00"),
           ("themeColour-1", "ff00ff00"), ("themeColour12", "&amp;&lt;&gt;&quot;&apos;&#65;&#x10FFFF;")]

defaultBlob = wrap(state(defaults))


def ampersands(count):
    return wrap('<MorvaneState themeIndex="3">' + "&" * count + "\n</MorvaneState>")


seeds = {
    "default.bin": defaultBlob,
    "overrides.bin": wrap(state(overrides)),
    "empty-element.bin": wrap("<MorvaneState/>"),
    "other-tag-with-children.bin": wrap('<Other themeIndex="2"><child editorWidth="700"/>text<![CDATA[<a>]]><!-- c --></Other>'),
    "crafted-values.bin": wrap(state(crafted)),
    "truncated.bin": defaultBlob[:60],
    "length-beyond-end.bin": wrap(state(defaults), declaredLength=0x7FFFFFFF),
    "negative-length.bin": wrap(state(defaults), declaredLength=0xFFFFFFF0),
    "not-xml.bin": wrap("this is not a state at all"),
    "plain-text.bin": b"MorvaneState themeIndex=4",
    "invalid-utf8.bin": wrap(b'<MorvaneState themeIndex="\xc3<\xf1" tileMask="\xf0\x9f\x98\x80"/>\xf1'),
    "doctype-entity.bin": wrap('<!DOCTYPE a [x y <!ENTITY e "<a>&e;</a>">]><a themeIndex="1">&e;</a>'),
    "overlong-utf8.bin": wrap(b'<MorvaneState themeIndex="1"/>\xc0\xbc\xe0\x80\xbca>'),
    "instruction-in-element.bin": wrap('<MorvaneState themeIndex="1"><?pi?>text</MorvaneState>'),
    "reference-at-end.bin": wrap('<MorvaneState themeIndex="&#x'),
    "entity-as-markup.bin": wrap('<MorvaneState>&<b c="&#x1;</MorvaneState>'),
    "deep-nesting.bin": wrap("<a>" * 20000),
    "ampersands-without-semicolon.bin": ampersands(16384),
    "ampersands-within-size-limit.bin": ampersands(2000),
}

corpus.mkdir(exist_ok=True)
for name, data in seeds.items():
    (corpus / name).write_bytes(data)
