#!/usr/bin/python3
"""Writes a copy of a font whose digits are its tabular (equal-width) figures.

Qt 6.4 has no switch for OpenType features, so the "tnum" substitutions are frozen into the
character map and the copy gets a family of its own, "<family> Tabular".
Usage: freeze-tabular.py SOURCE DESTINATION
"""
import sys

from fontTools.ttLib import TTFont


def tnum_mapping(font):
    gsub = font["GSUB"].table if "GSUB" in font else None
    if gsub is None or gsub.FeatureList is None:
        return {}
    indices = set()
    for record in gsub.FeatureList.FeatureRecord:
        if record.FeatureTag == "tnum":
            indices.update(record.Feature.LookupListIndex)
    mapping = {}
    for index in sorted(indices):
        lookup = gsub.LookupList.Lookup[index]
        for sub in lookup.SubTable:
            if lookup.LookupType == 7:  # extension: the real subtable is inside
                sub = sub.ExtSubTable
            if getattr(sub, "mapping", None):
                mapping.update(sub.mapping)
    return mapping


def rename(font):
    names = font["name"]
    family = names.getDebugName(16) or names.getDebugName(1)
    tabular = family + " Tabular"
    compact, compact_tabular = family.replace(" ", ""), tabular.replace(" ", "")
    for record in names.names:
        text = record.toUnicode()
        if record.nameID in (1, 3, 4, 16, 18, 21) and text.startswith(family) and not text.startswith(tabular):
            record.string = tabular + text[len(family):]
        elif record.nameID == 6 and text.startswith(compact):
            record.string = compact_tabular + text[len(compact):]
    if "CFF " in font:
        cff = font["CFF "].cff
        top = cff.topDictIndex[0]
        if getattr(top, "FamilyName", None):
            top.FamilyName = top.FamilyName.replace(family, tabular, 1)
        if getattr(top, "FullName", None):
            top.FullName = top.FullName.replace(family, tabular, 1)
        cff.fontNames = [n.replace(compact, compact_tabular, 1) for n in cff.fontNames]


def main(source, destination):
    font = TTFont(source)
    mapping = tnum_mapping(font)
    if not mapping:
        sys.exit(f"freeze-tabular: {source} has no tnum substitutions")
    for table in font["cmap"].tables:
        for code, glyph in list(table.cmap.items()):
            if glyph in mapping:
                table.cmap[code] = mapping[glyph]
    rename(font)
    font.save(destination)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
