#!/usr/bin/env python3
"""Draws Zelvora's own skin, button and menu pictures (*.zel: Windows bitmaps,
8 bits per pixel) into the folder given (default: Res beside this script)."""
import struct
import sys
from pathlib import Path

FONT = {  # 5 x 7 letters, one string per row
    'A': ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    'B': ["11110", "10001", "10001", "11110", "10001", "10001", "11110"],
    'C': ["01111", "10000", "10000", "10000", "10000", "10000", "01111"],
    'D': ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    'E': ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    'F': ["11111", "10000", "10000", "11110", "10000", "10000", "10000"],
    'G': ["01111", "10000", "10000", "10011", "10001", "10001", "01111"],
    'I': ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    'K': ["10001", "10010", "10100", "11000", "10100", "10010", "10001"],
    'L': ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    'M': ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    'N': ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    'O': ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    'P': ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    'R': ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    'S': ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    'T': ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    'U': ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    'Z': ["11111", "00001", "00010", "00100", "01000", "10000", "11111"],
    '?': ["01110", "10001", "00001", "00110", "00100", "00000", "00100"],
    'x': ["10001", "01010", "00100", "01010", "10001", "00000", "00000"],
    '+': ["00100", "00100", "11111", "00100", "00100", "00000", "00000"],
    '-': ["00000", "00000", "11111", "00000", "00000", "00000", "00000"],
}


class Img:
    def __init__(self, w, h, fill):
        self.w, self.h = w, h
        self.px = [[fill] * w for _ in range(h)]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c):
        for y in range(y0, y1):
            for x in range(x0, x1):
                self.set(x, y, c)

    def rounded(self, x0, y0, x1, y1, r, c):
        for y in range(y0, y1):
            for x in range(x0, x1):
                dx = max(x0 + r - x - 0.5, 0, x - (x1 - r) + 0.5)
                dy = max(y0 + r - y - 0.5, 0, y - (y1 - r) + 0.5)
                if dx * dx + dy * dy <= r * r:
                    self.set(x, y, c)

    def text(self, s, cx, cy, scale, c):
        w = len(s) * 6 * scale - scale
        x = cx - w // 2
        y = cy - 7 * scale // 2
        for ch in s:
            for r, row in enumerate(FONT[ch]):
                for k, bit in enumerate(row):
                    if bit == '1':
                        self.rect(x + k * scale, y + r * scale, x + (k + 1) * scale, y + (r + 1) * scale, c)
            x += 6 * scale

    def save(self, path):
        colours = sorted({c for row in self.px for c in row})
        if len(colours) > 256:
            raise SystemExit(f"{path}: too many colours")
        index = {c: i for i, c in enumerate(colours)}
        stride = (self.w + 3) & ~3
        rows = b''.join(bytes(index[c] for c in row) + b'\0' * (stride - self.w) for row in reversed(self.px))
        pal = b''.join(struct.pack('<BBBB', c & 255, (c >> 8) & 255, c >> 16, 0) for c in colours)
        off = 14 + 40 + len(pal)
        head = struct.pack('<2sIHHI', b'BM', off + len(rows), 0, 0, off)
        info = struct.pack('<IiiHHIIiiII', 40, self.w, self.h, 1, 8, 0, len(rows), 2835, 2835, len(colours), 0)
        Path(path).write_bytes(head + info + pal + rows)


def rgb(r, g, b):
    return (r << 16) | (g << 8) | b


def mix(a, b, t):
    return rgb(*(int(((a >> s) & 255) * (1 - t) + ((b >> s) & 255) * t) for s in (16, 8, 0)))


WINDOW = rgb(0xCF, 0xCF, 0xCF)
WHITE, GREY = rgb(255, 255, 255), rgb(0x9A, 0x9A, 0x9A)


def frame_colours(base):
    """The eight frames: normal, four fade steps, hot, pressed, disabled."""
    hot = mix(base, WHITE, 0.35)
    return [mix(base, hot, t / 5) for t in range(6)] + [mix(base, rgb(0, 0, 0), 0.25), GREY]


def glyph_strip(label, base, size=42):
    img = Img(size * 8, size, WINDOW)
    for i, c in enumerate(frame_colours(base)):
        off = 1 if i == 6 else 0
        x0 = i * size
        img.rounded(x0 + 3 + off, 3 + off, x0 + size - 3 + off, size - 3 + off, 7, mix(c, rgb(0, 0, 0), 0.3))
        img.rounded(x0 + 4 + off, 4 + off, x0 + size - 4 + off, size - 4 + off, 6, c)
        img.rect(x0 + 8 + off, 6 + off, x0 + size - 8 + off, 8 + off, mix(c, WHITE, 0.3))
        img.text(label, x0 + size // 2 + off, size // 2 + 1 + off, 2, WHITE if i != 7 else rgb(0xDD, 0xDD, 0xDD))
    return img


def caption_bar(top, bottom, w=320, h=34):
    img = Img(w, h, top)
    for y in range(h):
        img.rect(0, y, w, y + 1, mix(top, bottom, y / (h - 1)))
    img.rect(0, h - 1, w, h, mix(bottom, rgb(0, 0, 0), 0.3))
    return img


def small_button(symbol, base):
    img = Img(16 * 8, 16, WINDOW)
    for i, c in enumerate(frame_colours(base)):
        x0 = i * 16
        img.rounded(x0 + 1, 1, x0 + 15, 15, 7, mix(c, rgb(0, 0, 0), 0.3))
        img.rounded(x0 + 2, 2, x0 + 14, 14, 6, c)
        img.text(symbol, x0 + 8, 10, 1, WHITE)
    return img


def long_button(base, fw=50, h=25):
    img = Img(fw * 8, h, WINDOW)
    for i, c in enumerate(frame_colours(base)):
        x0 = i * fw
        img.rounded(x0, 0, x0 + fw, h, 6, mix(c, rgb(0, 0, 0), 0.3))
        img.rounded(x0 + 1, 1, x0 + fw - 1, h - 1, 5, c)
        img.rect(x0 + 4, 3, x0 + fw - 4, 5, mix(c, WHITE, 0.35))
    return img


BUTTONS = [  # glyph file, label, colour
    ("Backup", "BK", rgb(0x2E, 0x7D, 0x32)), ("Ripristino", "RP", rgb(0x55, 0x8B, 0x2F)),
    ("Manutenzione", "MN", rgb(0x61, 0x61, 0x61)), ("Installazione", "RE", rgb(0x45, 0x5A, 0x64)),
    ("Prima Nota", "PN", rgb(0x15, 0x65, 0xC0)), ("Schede Contabili", "SC", rgb(0x19, 0x76, 0xD2)),
    ("Scadenzario", "SZ", rgb(0x02, 0x77, 0xBD)), ("Documenti acc", "DC", rgb(0xC6, 0x28, 0x28)),
    ("Gestione effetti", "EF", rgb(0xAD, 0x14, 0x57)), ("Articoli", "AR", rgb(0xE6, 0x51, 0x00)),
    ("Listini", "LI", rgb(0xEF, 0x6C, 0x00)), ("Etichette", "ET", rgb(0xF5, 0x7C, 0x00)),
    ("Ordini", "OR", rgb(0xBF, 0x36, 0x0C)), ("Carico", "CA", rgb(0xD8, 0x43, 0x15)),
    ("Statistica", "ST", rgb(0x8D, 0x6E, 0x63)), ("Clienti", "CL", rgb(0x6A, 0x1B, 0x9A)),
    ("Fornitori", "FO", rgb(0x4A, 0x14, 0x8C)), ("Banche", "BA", rgb(0x28, 0x35, 0x93)),
    ("Agenti", "AG", rgb(0x00, 0x69, 0x5C)), ("Spedizioni", "SP", rgb(0x00, 0x83, 0x8F)),
    ("Rubrica telefonica", "RU", rgb(0x5D, 0x40, 0x37)), ("Manuale", "?", rgb(0x37, 0x47, 0x4F)),
    ("Lezioni", "LZ", rgb(0x54, 0x6E, 0x7A)),
]


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent / "Res"
    out.mkdir(parents=True, exist_ok=True)
    for name, label, colour in BUTTONS:
        glyph_strip(label, colour).save(out / f"{name}.zel")
    caption_bar(rgb(0x3F, 0x6F, 0xB0), rgb(0x1E, 0x3F, 0x76)).save(out / "ActiveCaption.zel")
    caption_bar(rgb(0x9E, 0xA7, 0xB3), rgb(0x76, 0x7E, 0x8A)).save(out / "InactiveCaption.zel")
    wall = Img(32, 32, WINDOW)
    for k in range(0, 32, 4):
        wall.set(k, k, rgb(0xC8, 0xC8, 0xC8))
    wall.save(out / "Wallpaper.zel")
    border = Img(6 * 8, 6, rgb(0x1E, 0x3F, 0x76))
    for k in range(8):
        border.rect(k * 6 + 1, 1, k * 6 + 5, 5, rgb(0x2A, 0x52, 0x90))
    border.save(out / "Border.zel")
    small_button('x', rgb(0xC6, 0x28, 0x28)).save(out / "Rosso.zel")
    small_button('+', rgb(0x2E, 0x7D, 0x32)).save(out / "Verde.zel")
    small_button('-', rgb(0xF9, 0xA8, 0x25)).save(out / "Giallo.zel")
    long_button(rgb(0x1E, 0x88, 0xE5)).save(out / "Ok25.zel")
    long_button(rgb(0x75, 0x75, 0x75)).save(out / "Annulla25.zel")
    menu = Img(16 * 8, 16, rgb(0xFF, 0x00, 0xFF))
    for i, (_, _, colour) in enumerate(BUTTONS[::3][:8]):
        menu.rounded(i * 16 + 2, 2, i * 16 + 14, 14, 3, colour)
    menu.save(out / "MinMenu.zel")


if __name__ == "__main__":
    main()
