#!/usr/bin/env python3
"""Emits the typed FatturaPA binding (one header) from the catalogue fatturapa.def."""
import sys

def leggi(percorso):
    tipi, cur = [], None
    for riga in open(percorso, encoding="utf-8"):
        riga = riga.split("#", 1)[0].strip()
        if not riga:
            continue
        p = riga.split()
        if p[0] == "node":
            cur = (p[1], [])
            tipi.append(cur)
        else:
            cur[1].append(p)
    return tipi

def genera(tipi):
    o = []
    w = o.append
    w("// Generated from app/einvoice/gen/fatturapa.def by genera_binding.py: do not edit.")
    w("#pragma once")
    w('#include "app/einvoice/XmlBinding.h"')
    w("namespace zelvora::fatturapa {")
    for nome, _ in tipi:
        w(f"class TXML{nome};")
        w(f"using IXML{nome} = TXML{nome};")
    liste = set()
    for _, membri in tipi:
        for m in membri:
            if m[0] == "l":
                liste.add(m[2])
            if m[0] in ("vt", "vi"):
                liste.add(("v", m[0], m[2]))
    for l in sorted(x for x in liste if isinstance(x, str)):
        w(f"using TXML{l}List = TXMLNodeCollection<TXML{l}>;")
    for _, k, l in sorted(x for x in liste if not isinstance(x, str)):
        w(f"using TXML{l} = {'TXMLListaTesti' if k == 'vt' else 'TXMLListaInteri'};")
    for nome, membri in tipi:
        w(f"class TXML{nome} : public TXMLNode {{")
        w("public:")
        w("    using TXMLNode::TXMLNode;")
        scritture = []
        for m in membri:
            k = m[0]
            if k == "t":
                w(f'    std::string {m[1]}() const {{ return LeggiTesto("{m[1]}"); }}')
                scritture.append(f'    void Set{m[1]}(const std::string& v) const {{ ScriviTesto("{m[1]}", v); }}')
            elif k == "i":
                w(f'    std::int32_t {m[1]}() const {{ return LeggiIntero("{m[1]}"); }}')
                scritture.append(f'    void Set{m[1]}(std::int32_t v) const {{ ScriviIntero("{m[1]}", v); }}')
            elif k == "a":
                w(f'    std::string {m[1]}() const {{ return LeggiAttributo("{m[1]}"); }}')
                scritture.append(f'    void Set{m[1]}(const std::string& v) const {{ ScriviAttributo("{m[1]}", v); }}')
            elif k == "n":
                w(f"    TXML{m[2]} {m[1]}() const;")
            elif k == "l":
                w(f'    TXML{m[2]}List {m[1]}() const {{ return TXML{m[2]}List(*this, "{m[1]}"); }}')
            elif k in ("vt", "vi"):
                w(f'    TXML{m[2]} {m[1]}() const {{ return TXML{m[2]}(*this, "{m[1]}"); }}')
            elif k == "sn":
                w(f'    int Count() const {{ return TXMLNodeCollection<TXML{m[2]}>(*this, "{m[1]}").Count(); }}')
                w(f"    TXML{m[2]} Items(int i) const;")
                w(f"    TXML{m[2]} Add() const;")
                w(f"    TXML{m[2]} Insert(int i) const;")
                w(f'    void Delete(int i) const {{ TXMLCollezioneBase(*this, "{m[1]}").Delete(i); }}')
            elif k == "st":
                w(f'    int Count() const {{ return TXMLCollezioneBase(*this, "{m[1]}").Count(); }}')
                w(f'    std::string Items(int i) const {{ return TestoElemento(TXMLNodeCollection<TXMLNode>(*this, "{m[1]}").Items(i).Elemento()); }}')
                w(f'    TXMLNode Add(const std::string& v) const {{ return TXMLListaTesti(*this, "{m[1]}").Add(v); }}')
                w(f'    TXMLNode Insert(int i, const std::string& v) const {{ return TXMLListaTesti(*this, "{m[1]}").Insert(i, v); }}')
                w(f'    void Delete(int i) const {{ TXMLCollezioneBase(*this, "{m[1]}").Delete(i); }}')
            else:
                raise SystemExit(f"membro sconosciuto {m} in {nome}")
        o.extend(scritture)
        w("};")
    for nome, membri in tipi:
        for m in membri:
            if m[0] == "n":
                w(f'inline TXML{m[2]} TXML{nome}::{m[1]}() const {{ return TXML{m[2]}(doc_, Figlio("{m[1]}")); }}')
            if m[0] == "sn":
                w(f'inline TXML{m[2]} TXML{nome}::Items(int i) const {{ return TXMLNodeCollection<TXML{m[2]}>(*this, "{m[1]}").Items(i); }}')
                w(f'inline TXML{m[2]} TXML{nome}::Add() const {{ return TXMLNodeCollection<TXML{m[2]}>(*this, "{m[1]}").Add(); }}')
                w(f'inline TXML{m[2]} TXML{nome}::Insert(int i) const {{ return TXMLNodeCollection<TXML{m[2]}>(*this, "{m[1]}").Insert(i); }}')
    w("// The root of a new, empty invoice document.")
    w("inline TXMLFatturaElettronicaType CreateFatturaElettronicaDocument() {")
    w('    TXMLNode r = NuovoDocumentoRadice("FatturaElettronica");')
    w("    return TXMLFatturaElettronicaType(r.Documento(), r.Elemento());")
    w("}")
    w("}  // namespace zelvora::fatturapa")
    return "\n".join(o) + "\n"

if __name__ == "__main__":
    testo = genera(leggi(sys.argv[1]))
    with open(sys.argv[2], "w", encoding="utf-8") as f:
        f.write(testo)
