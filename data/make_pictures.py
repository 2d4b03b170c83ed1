#!/usr/bin/env python3
"""Draws Zelvora's own skin, button and menu pictures (*.zel: Windows bitmaps,
8 bits per pixel), the shared pictures of the edit repository (the wand, the
padlocks, the traffic lights) and the privacy checks' result pictures into the
folder given (default: Res beside this script)."""
import struct
import sys
import zlib
from pathlib import Path

FONT = {  # 5 x 7 letters, one string per row
    'A': ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    'B': ["11110", "10001", "10001", "11110", "10001", "10001", "11110"],
    'C': ["01111", "10000", "10000", "10000", "10000", "10000", "01111"],
    'D': ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    'E': ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    'F': ["11111", "10000", "10000", "11110", "10000", "10000", "10000"],
    'H': ["10001", "10001", "10001", "11111", "10001", "10001", "10001"],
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
    'V': ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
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

    def line(self, x0, y0, x1, y1, w, c):
        """A stroke w pixels thick from (x0, y0) to (x1, y1)."""
        dx, dy = x1 - x0, y1 - y0
        n = dx * dx + dy * dy or 1
        for y in range(int(min(y0, y1) - w), int(max(y0, y1) + w) + 1):
            for x in range(int(min(x0, x1) - w), int(max(x0, x1) + w) + 1):
                t = max(0, min(1, ((x + 0.5 - x0) * dx + (y + 0.5 - y0) * dy) / n))
                ex, ey = x + 0.5 - (x0 + t * dx), y + 0.5 - (y0 + t * dy)
                if ex * ex + ey * ey <= w * w / 4:
                    self.set(x, y, c)

    def ring(self, cx, cy, r0, r1, c, keep=lambda dx, dy: True):
        """The pixels between radii r0 and r1 around (cx, cy) that keep() accepts."""
        for y in range(int(cy - r1) - 1, int(cy + r1) + 2):
            for x in range(int(cx - r1) - 1, int(cx + r1) + 2):
                dx, dy = x + 0.5 - cx, y + 0.5 - cy
                if r0 * r0 <= dx * dx + dy * dy <= r1 * r1 and keep(dx, dy):
                    self.set(x, y, c)

    def poly(self, pts, c):
        for y in range(self.h):
            for x in range(self.w):
                inside, px, py = False, x + 0.5, y + 0.5
                for (ax, ay), (bx, by) in zip(pts, pts[1:] + pts[:1]):
                    if (ay > py) != (by > py) and px < ax + (py - ay) * (bx - ax) / (by - ay):
                        inside = not inside
                if inside:
                    self.set(x, y, c)

    def frame(self, x0, y0, x1, y1, c):
        self.rect(x0, y0, x1, y0 + 1, c)
        self.rect(x0, y1 - 1, x1, y1, c)
        self.rect(x0, y0, x0 + 1, y1, c)
        self.rect(x1 - 1, y0, x1, y1, c)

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

    def save_png(self, path, clear):
        """RGBA PNG; pixels of colour `clear` are fully transparent."""
        raw = b''.join(b'\0' + b''.join(struct.pack('>BBBB', c >> 16, (c >> 8) & 255, c & 255, 0 if c == clear else 255)
                                        for c in row) for row in self.px)

        def chunk(kind, data):
            return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
        ihdr = struct.pack('>IIBBBBB', self.w, self.h, 8, 6, 0, 0, 0)
        Path(path).write_bytes(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', ihdr) + chunk(b'IDAT', zlib.compress(raw, 9))
                               + chunk(b'IEND', b''))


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


# Navigator and toolbar glyphs: symbols drawn on a 32 x 32 grid as a mask
# (1 the symbol, 2 its accent), stamped on eight button faces. The buttons
# take the frame's own size, so the frames are square and carry no caption.
ICON = 32
ACCENT = rgb(0xFF, 0xD5, 0x4F)
RED = rgb(0xE5, 0x39, 0x35)


def page(m, x0=9, y0=6, x1=23, y1=26, c=1):
    m.poly([(x0, y0), (x1 - 5, y0), (x1, y0 + 5), (x1, y1), (x0, y1)], c)


def letters(m, s, cy=18):
    m.text(s, 16, cy, 1, 0)


def sym_primo(m):
    m.rect(8, 9, 11, 23, 1)
    m.poly([(24, 8), (24, 24), (12, 16)], 1)


def sym_precedente(m):
    m.poly([(21, 8), (21, 24), (9, 16)], 1)


def sym_seguente(m):
    m.poly([(11, 8), (11, 24), (23, 16)], 1)


def sym_ultimo(m):
    m.poly([(8, 8), (8, 24), (20, 16)], 1)
    m.rect(21, 9, 24, 23, 1)


def sym_refresh(m):
    m.ring(16, 16, 6, 9, 1, lambda dx, dy: not (dx > 0 and dy < 0))
    m.poly([(17, 5), (25, 10), (17, 14)], 1)


def sym_salva(m):
    m.rect(8, 8, 24, 24, 1)
    m.rect(11, 8, 21, 14, 0)
    m.rect(17, 9, 19, 13, 1)
    m.rect(11, 18, 21, 24, 2)


def sym_salvafile(m):
    sym_salva(m)
    m.rect(18, 17, 27, 28, 0)
    m.rect(19, 18, 26, 27, 2)


def sym_new(m):
    page(m)
    m.rect(14, 12, 18, 24, 2)
    m.rect(10, 16, 22, 20, 2)


def sym_edit(m):
    m.line(10, 22, 22, 10, 5, 1)
    m.poly([(7, 25), (8, 20), (12, 24)], 2)


def sym_cancella(m):
    m.rect(9, 10, 23, 12, 1)
    m.rect(13, 7, 19, 10, 1)
    m.poly([(10, 13), (22, 13), (21, 25), (11, 25)], 1)
    for x in (13, 16, 19):
        m.rect(x - 1 + (x > 13), 15, x + (x > 13), 23, 0)


def sym_cerca(m):
    m.ring(14, 14, 4, 7, 1)
    m.line(19, 19, 25, 25, 4, 1)


def sym_stampa(m):
    m.rect(11, 7, 21, 13, 1)
    m.rect(7, 13, 25, 22, 1)
    m.rect(11, 19, 21, 26, 2)
    m.rect(21, 15, 23, 17, 0)


def sym_stampe_aggiuntive(m):
    sym_stampa(m)
    m.rect(22, 2, 25, 11, 2)
    m.rect(19, 5, 28, 8, 2)


def sym_cassetto(m):
    m.rect(6, 9, 26, 24, 1)
    m.frame(8, 11, 24, 22, 0)
    m.rect(13, 14, 19, 17, 2)


def sym_monetine(m):
    for cx, cy in ((12, 19), (20, 19), (16, 12)):
        m.ring(cx, cy, 0, 6, 0)
        m.ring(cx, cy, 0, 5, 2)
        m.ring(cx, cy, 2.5, 3.5, 1)


def sym_immagine(m, accento=2):
    m.rect(6, 8, 26, 24, 1)
    m.rect(8, 10, 24, 22, 0)
    m.poly([(9, 22), (15, 14), (19, 19), (21, 17), (24, 22)], 1)
    m.ring(20, 13, 0, 2, accento)


def sym_noimmagine(m):
    sym_immagine(m, 1)
    m.line(7, 7, 25, 25, 3, 2)
    m.line(25, 7, 7, 25, 3, 2)


def sym_stampavideo(m):
    m.rect(6, 7, 26, 21, 1)
    m.rect(8, 9, 24, 19, 2)
    m.rect(14, 21, 18, 24, 1)
    m.rect(10, 24, 22, 26, 1)


def sym_reg(m):
    m.rect(7, 15, 25, 26, 1)
    m.rect(9, 6, 21, 12, 2)
    m.rect(13, 12, 17, 15, 1)
    for y in (17, 21):
        for x in (9, 14, 19):
            m.rect(x, y, x + 3, y + 2, 0)


def sym_imbuto(m):
    m.poly([(6, 8), (26, 8), (18, 17), (18, 25), (14, 27), (14, 17)], 1)


def sym_ingranaggio(m):
    import math
    m.ring(16, 16, 0, 8, 1)
    for k in range(8):
        a = k * math.pi / 4
        m.line(16, 16, 16 + 11 * math.cos(a), 16 + 11 * math.sin(a), 4, 1)
    m.ring(16, 16, 0, 3.5, 0)


def sym_tabella(m):
    m.rect(6, 8, 26, 25, 1)
    m.rect(6, 8, 26, 12, 2)
    for y in (12, 16, 20):
        m.rect(7, y + 1, 25, y + 4, 0)
    m.rect(13, 12, 14, 25, 1)
    m.rect(19, 12, 20, 25, 1)


def sym_email(m):
    m.rect(6, 9, 26, 23, 1)
    m.line(7, 10, 16, 17, 2, 0)
    m.line(25, 10, 16, 17, 2, 0)


def doc(sigla):
    def disegna(m):
        page(m, 7, 5, 25, 27)
        m.poly([(20, 5), (25, 10), (20, 10)], 2)
        letters(m, sigla)
    return disegna


def sym_designer(m):
    m.poly([(7, 25), (7, 11), (21, 25)], 1)
    m.poly([(10, 22), (10, 18), (14, 22)], 0)
    m.line(14, 19, 24, 7, 4, 2)


def sym_fotog(m):
    m.rect(6, 11, 26, 24, 1)
    m.rect(11, 8, 17, 11, 1)
    m.ring(16, 17, 0, 5, 0)
    m.ring(16, 17, 0, 3, 2)


def sym_canc(m):
    m.line(9, 9, 23, 23, 4, 1)
    m.line(23, 9, 9, 23, 4, 1)


def sym_copia(m, accento=1):
    page(m, 6, 5, 19, 22)
    m.rect(12, 10, 26, 28, 0)
    page(m, 13, 11, 25, 27, accento)


def sym_incolla(m, accento=1):
    m.rect(7, 8, 22, 27, 1)
    m.rect(11, 6, 18, 10, 2)
    m.rect(9, 11, 20, 25, 0)
    page(m, 14, 13, 26, 28, accento)


def sym_freccia_su(m):
    m.poly([(16, 6), (26, 17), (20, 17), (20, 26), (12, 26), (12, 17), (6, 17)], 1)


def sym_freccia_giu(m):
    m.poly([(16, 26), (26, 15), (20, 15), (20, 6), (12, 6), (12, 15), (6, 15)], 1)


def sym_key(m):
    m.ring(11, 16, 2, 5.5, 2)
    m.rect(16, 15, 27, 18, 1)
    m.rect(22, 18, 24, 22, 1)
    m.rect(25, 18, 27, 21, 1)


def sym_conservazione(m):
    m.rect(6, 8, 26, 13, 1)
    m.rect(8, 13, 24, 26, 1)
    m.rect(13, 15, 19, 18, 2)


def sym_stella(m):
    import math
    pts = []
    for k in range(10):
        r = 11 if k % 2 == 0 else 4.5
        a = -math.pi / 2 + k * math.pi / 5
        pts.append((16 + r * math.cos(a), 17 + r * math.sin(a)))
    m.poly(pts, 2)


def sym_esporta(m):
    page(m, 6, 5, 20, 27)
    m.rect(13, 14, 22, 18, 2)
    m.poly([(21, 10), (28, 16), (21, 22)], 2)


def sym_scarto(m):
    m.ring(16, 16, 6.5, 9.5, 1)
    m.line(10, 22, 22, 10, 3, 1)


def sym_ok(m):
    m.line(8, 16, 14, 22, 4, 1)
    m.line(14, 22, 24, 10, 4, 1)


def icon_strip(symbol, base, size=ICON):
    mask = Img(size, size, 0)
    symbol(mask)
    img = Img(size * 8, size, WINDOW)
    for i, c in enumerate(frame_colours(base)):
        off, x0 = (1 if i == 6 else 0), i * size
        img.rounded(x0 + 1 + off, 1 + off, x0 + size - 1 + off, size - 1 + off, 6, mix(c, rgb(0, 0, 0), 0.3))
        img.rounded(x0 + 2 + off, 2 + off, x0 + size - 2 + off, size - 2 + off, 5, c)
        tinte = {1: WHITE, 2: ACCENT} if i != 7 else {1: rgb(0xDD, 0xDD, 0xDD), 2: rgb(0xBB, 0xBB, 0xBB)}
        for y in range(size):
            for x in range(size):
                if mask.px[y][x]:
                    img.set(x0 + x + off, y + off, tinte[mask.px[y][x]])
    return img


def labelled_button(symbol, base, fw=104, h=25):
    """OK and cancel: a face as wide as the button, the symbol in the room the
    caption leaves at its left."""
    mask = Img(h, h, 0)
    symbol(mask)
    img = Img(fw * 8, h, WINDOW)
    for i, c in enumerate(frame_colours(base)):
        off, x0 = (1 if i == 6 else 0), i * fw
        img.rounded(x0, 0, x0 + fw, h, 6, mix(c, rgb(0, 0, 0), 0.3))
        img.rounded(x0 + 1, 1, x0 + fw - 1, h - 1, 5, c)
        img.rect(x0 + 4, 3, x0 + fw - 4, 5, mix(c, WHITE, 0.35))
        tinta = WHITE if i != 7 else rgb(0xDD, 0xDD, 0xDD)
        for y in range(h):
            for x in range(h):
                if mask.px[y][x]:
                    img.set(x0 + 3 + x + off, y + off, tinta)
    return img


def small_ok(m):
    m.line(6, 12, 10, 16, 3, 1)
    m.line(10, 16, 17, 8, 3, 1)


def small_annulla(m):
    m.line(7, 7, 16, 16, 3, 1)
    m.line(16, 7, 7, 16, 3, 1)


KEY = rgb(0xFF, 0x00, 0xFF)  # the tab faces' transparent colour (their top-left pixel)


def tab_face(top, bottom, edge, w=30, h=22, pill=False):
    """A latching button's face: 10-pixel caps and a 10-pixel middle that the
    button stretches along its width."""
    img = Img(w, h, KEY)
    r = h // 2 if pill else 6
    low = h if pill else h + r  # a tab is square at the bottom
    img.rounded(0, 0, w, low, r, edge)
    inner = Img(w, h, 0)
    inner.rounded(1, 1, w - 1, low - 1, r - 1, 1)
    for y in range(h):
        for x in range(w):
            if inner.px[y][x]:
                img.px[y][x] = mix(top, bottom, y / (h - 1))
    return img


ICONS = [  # file, symbol, colour
    ("Primo", sym_primo, rgb(0x15, 0x65, 0xC0)), ("Precedente", sym_precedente, rgb(0x15, 0x65, 0xC0)),
    ("Seguente", sym_seguente, rgb(0x15, 0x65, 0xC0)), ("Ultimo", sym_ultimo, rgb(0x15, 0x65, 0xC0)),
    ("Refresh", sym_refresh, rgb(0x00, 0x83, 0x8F)), ("Salva", sym_salva, rgb(0x2E, 0x7D, 0x32)),
    ("SalvaFile", sym_salvafile, rgb(0x2E, 0x7D, 0x32)), ("New", sym_new, rgb(0x38, 0x8E, 0x3C)),
    ("Edit", sym_edit, rgb(0xEF, 0x6C, 0x00)), ("Cancella1", sym_cancella, rgb(0xC6, 0x28, 0x28)),
    ("Cerca", sym_cerca, rgb(0x00, 0x69, 0x5C)), ("Stampa", sym_stampa, rgb(0x45, 0x5A, 0x64)),
    ("Stampe_Aggiuntive", sym_stampe_aggiuntive, rgb(0x45, 0x5A, 0x64)),
    ("Cassetto", sym_cassetto, rgb(0x8D, 0x6E, 0x63)), ("Monetine", sym_monetine, rgb(0x6D, 0x4C, 0x41)),
    ("ImmagineGrigio", sym_immagine, rgb(0x75, 0x75, 0x75)), ("NOimmagine", sym_noimmagine, rgb(0x75, 0x75, 0x75)),
    ("Immagine", sym_immagine, rgb(0x00, 0x89, 0x7B)), ("StampaVideo", sym_stampavideo, rgb(0x45, 0x5A, 0x64)),
    ("Reg", sym_reg, rgb(0x5D, 0x40, 0x37)), ("Imbuto", sym_imbuto, rgb(0x6A, 0x1B, 0x9A)),
    ("Ingranaggio", sym_ingranaggio, rgb(0x54, 0x6E, 0x7A)), ("VistaTabellare", sym_tabella, rgb(0x28, 0x35, 0x93)),
    ("Email", sym_email, rgb(0x02, 0x77, 0xBD)), ("DocPrimaNota", doc("PN"), rgb(0x15, 0x65, 0xC0)),
    ("DocListini", doc("LI"), rgb(0xEF, 0x6C, 0x00)), ("DocOrdini", doc("OR"), rgb(0xBF, 0x36, 0x0C)),
    ("DocOrdiniEC", doc("EC"), rgb(0xAD, 0x14, 0x57)), ("Etichette_caricomerci", doc("ET"), rgb(0xF5, 0x7C, 0x00)),
    ("Designer", sym_designer, rgb(0x4A, 0x14, 0x8C)), ("Fotog", sym_fotog, rgb(0x37, 0x47, 0x4F)),
    ("Canc", sym_canc, rgb(0xC6, 0x28, 0x28)), ("Copia", sym_copia, rgb(0x19, 0x76, 0xD2)),
    ("Incolla", sym_incolla, rgb(0x19, 0x76, 0xD2)), ("CopiaD", lambda m: sym_copia(m, 2), rgb(0x00, 0x69, 0x5C)),
    ("IncollaD", lambda m: sym_incolla(m, 2), rgb(0x00, 0x69, 0x5C)), ("frecciaSu", sym_freccia_su, rgb(0x15, 0x65, 0xC0)),
    ("frecciaGiu", sym_freccia_giu, rgb(0x15, 0x65, 0xC0)), ("Key", sym_key, rgb(0x8D, 0x6E, 0x63)),
    ("Conservazione", sym_conservazione, rgb(0x45, 0x5A, 0x64)), ("Stella", sym_stella, rgb(0x28, 0x35, 0x93)),
    ("Esporta", sym_esporta, rgb(0x2E, 0x7D, 0x32)), ("Scarto", sym_scarto, rgb(0xC6, 0x28, 0x28)),
    ("Ok", sym_ok, rgb(0x1E, 0x88, 0xE5)), ("Annulla", sym_canc, rgb(0x75, 0x75, 0x75)),
]


def mago():
    """A magic wand with two sparkles (the wizards' picture)."""
    img = Img(32, 32, WHITE)
    img.line(6, 26, 21, 11, 4, rgb(0x37, 0x37, 0x37))
    img.line(19, 13, 23, 9, 4, WHITE)
    img.frame(0, 0, 32, 32, WHITE)
    for cx, cy, r in ((25, 7, 5), (12, 8, 3), (26, 20, 3)):
        img.line(cx - r, cy, cx + r, cy, 2, ACCENT)
        img.line(cx, cy - r, cx, cy + r, 2, ACCENT)
    return img


def importa():
    """A sheet of rows with an arrow into a box of items (the item import's picture), 64 x 64."""
    img = Img(64, 64, WHITE)
    bordo = rgb(0x60, 0x6A, 0x75)
    img.rect(6, 4, 34, 40, bordo)
    img.rect(7, 5, 33, 39, rgb(0xF4, 0xF7, 0xFA))
    img.rect(7, 5, 33, 11, rgb(0x42, 0x85, 0xC8))
    for y in range(15, 37, 5):
        img.rect(10, y, 30, y + 2, rgb(0xB0, 0xBE, 0xCC))
    blu = rgb(0x1E, 0x88, 0xE5)
    img.line(27, 29, 39, 41, 4, blu)
    for y in range(33, 46):
        for x in range(33, 46):
            if x + y >= 78:
                img.set(x, y, blu)
    scatola = rgb(0xC6, 0x8A, 0x3E)
    img.rect(36, 46, 60, 61, mix(scatola, rgb(0, 0, 0), 0.3))
    img.rect(37, 47, 59, 60, scatola)
    img.rect(37, 47, 59, 50, mix(scatola, WHITE, 0.35))
    img.rect(46, 50, 50, 60, mix(scatola, WHITE, 0.2))
    return img


def lucchetto(chiuso):
    """A padlock, 24 x 24 on a transparent ground: shackle closed or swung open."""
    img = Img(24, 24, KEY)
    arco = rgb(0x75, 0x75, 0x75)
    if chiuso:
        img.ring(12, 10, 4, 6.5, arco, lambda dx, dy: dy < 0)
        img.rect(6, 9, 8, 12, arco)
        img.rect(16, 9, 18, 12, arco)
    else:
        img.ring(17, 6, 4, 6.5, arco, lambda dx, dy: dy < 0)
        img.rect(11, 5, 13, 12, arco)
        img.rect(21, 5, 23, 8, arco)
    corpo = rgb(0xF9, 0xA8, 0x25) if chiuso else rgb(0x66, 0xBB, 0x6A)
    img.rounded(3, 11, 21, 23, 3, mix(corpo, rgb(0, 0, 0), 0.35))
    img.rounded(4, 12, 20, 22, 2, corpo)
    img.ring(12, 15.5, 0, 2, rgb(0x3E, 0x27, 0x23))
    img.rect(11, 16, 13, 20, rgb(0x3E, 0x27, 0x23))
    return img


def semaforo(colore):
    """One traffic-light disc, 16 x 16 on a transparent ground."""
    img = Img(16, 16, KEY)
    img.ring(8, 8, 0, 7.5, mix(colore, rgb(0, 0, 0), 0.4))
    img.ring(8, 8, 0, 6.5, colore)
    img.ring(6, 6, 0, 2, mix(colore, WHITE, 0.6))
    return img


def esito(tipo):
    """A check's result, 32 x 32 on a transparent ground: a green disc with a
    tick, a red disc with a cross, or a yellow triangle with an exclamation mark."""
    img = Img(32, 32, KEY)
    if tipo == "Attenzione":
        giallo = rgb(0xFB, 0xC0, 0x2D)
        img.poly([(16, 1), (31, 29), (1, 29)], mix(giallo, rgb(0, 0, 0), 0.35))
        img.poly([(16, 4), (28.5, 27.5), (3.5, 27.5)], giallo)
        nero = rgb(0x21, 0x21, 0x21)
        img.rect(15, 11, 18, 21, nero)
        img.rect(15, 23, 18, 26, nero)
        return img
    colore = rgb(0x43, 0xA0, 0x47) if tipo == "Ok" else rgb(0xE5, 0x39, 0x35)
    img.ring(16, 16, 0, 15, mix(colore, rgb(0, 0, 0), 0.35))
    img.ring(16, 16, 0, 13.5, colore)
    if tipo == "Ok":
        img.line(9, 16, 14, 21, 4, WHITE)
        img.line(14, 21, 23, 11, 4, WHITE)
    else:
        img.line(10, 10, 22, 22, 4, WHITE)
        img.line(22, 10, 10, 22, 4, WHITE)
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


# The commands of the main window's action list by area: the dock and its pop-up
# show each as a 64 x 64 picture named after the action ("<action>.png").
COMMANDS = {
    rgb(0x2E, 0x7D, 0x32): ["Backup", "Ripristino", "Manutenzione", "TuttiReport", "ImpostazioniMail",
                            "Aggiornamenti", "Fine"],
    rgb(0x15, 0x65, 0xC0): ["PrimaNota", "SchedeContabili", "Scadenzario", "RegistriIva", "RegistriIvaAnnuale",
                            "Cespiti", "Ratei", "Chiusura", "Apertura", "Bilanci", "CreaAnno", "SelezioneAnno"],
    rgb(0xC6, 0x28, 0x28): ["DocumentiAccompagnatori", "FattureDifferite", "RegistratoreCassa", "RiepilogoScontrini",
                            "StampaDocumentoDaA", "GestioneEffetti", "GestioneOrdini"],
    rgb(0xE6, 0x51, 0x00): ["Articoli", "Listini", "Etichette", "Inventario", "OrdiniFornitori", "CaricoMerci",
                            "Statistiche", "Produzione", "RiepilogoCarico", "TrasferimentoDaMagazzino"],
    rgb(0x6A, 0x1B, 0x9A): ["Clienti", "Fornitori", "Banche", "Agenti", "Pagamenti", "AliquoteIva", "Spedizioni",
                            "AspettoMerci", "Valute", "Causali", "PianoDeiConti", "Categorie", "Rubrica",
                            "opAnnuali"],
    rgb(0xAD, 0x14, 0x57): ["ECAgg", "ECOrdini", "CatalogoElettronico"],
    rgb(0x00, 0x69, 0x5C): ["PickOrder", "ZelDroid", "ZelIntelligence"],
    rgb(0x37, 0x47, 0x4F): ["Introduzione", "Lezioni", "Assistenza", "Informazioni"],
}


def sigla(azione):
    """Two letters for a command: its first two capitals, else its first two letters."""
    maiuscole = [c for c in azione if c.isupper()]
    s = "".join(maiuscole[:2]) if len(maiuscole) >= 2 else azione[:2].upper()
    return "".join(c if c in FONT else "?" for c in s)


def command_picture(label, base, size=64):
    img = Img(size, size, KEY)
    img.rounded(2, 2, size - 2, size - 2, 12, mix(base, rgb(0, 0, 0), 0.3))
    img.rounded(4, 4, size - 4, size - 4, 10, base)
    img.rect(12, 8, size - 12, 11, mix(base, WHITE, 0.35))
    img.text(label, size // 2, size // 2 + 2, 3, WHITE)
    return img


def altri(size=64):
    """The dock's last button: every other command, nine dots in a square."""
    img = Img(size, size, KEY)
    base = rgb(0x54, 0x6E, 0x7A)
    img.rounded(2, 2, size - 2, size - 2, 12, mix(base, rgb(0, 0, 0), 0.3))
    img.rounded(4, 4, size - 4, size - 4, 10, base)
    for cy in (20, 32, 44):
        for cx in (20, 32, 44):
            img.ring(cx, cy, 0, 4.5, WHITE)
    return img


def sym_croce(m):
    m.line(9, 9, 23, 23, 2.2, 1)
    m.line(23, 9, 9, 23, 2.2, 1)


def sym_foglio(m):
    page(m)
    for y in (13, 17, 21):
        m.rect(11, y, 21, y + 1, 0)


def sym_assegni(m):
    m.rect(4, 10, 28, 23, 1)
    m.frame(4, 10, 28, 23, 2)
    m.rect(7, 14, 18, 15, 0)
    m.line(18, 20, 25, 18, 0.8, 2)


def sym_carta(m):
    m.rounded(4, 9, 28, 24, 3, 1)
    m.rect(4, 12, 28, 15, 0)
    m.rect(7, 18, 13, 21, 2)


def sym_soldi(m):
    m.rect(3, 10, 29, 23, 1)
    m.ring(16, 16.5, 0, 4, 2)
    m.rect(5, 12, 7, 14, 2)
    m.rect(25, 19, 27, 21, 2)


def till_button(symbol, base, stato, w=84, h=60):
    """One face of a classic till's button: 0 normal, 1 lit, 2 pressed (darker, one pixel down)."""
    mask = Img(32, 32, 0)
    symbol(mask)
    c = [base, mix(base, WHITE, 0.3), mix(base, rgb(0, 0, 0), 0.25)][stato]
    off = 1 if stato == 2 else 0
    img = Img(w, h, WINDOW)
    img.rounded(off, off, w - 1 + off, h - 1 + off, 8, mix(c, rgb(0, 0, 0), 0.3))
    img.rounded(1 + off, 1 + off, w - 2 + off, h - 2 + off, 7, c)
    img.rect(6 + off, 4 + off, w - 6 + off, 6 + off, mix(c, WHITE, 0.35))
    x0, y0 = (w - 32) // 2 + off, (h - 32) // 2 + off
    for y in range(32):
        for x in range(32):
            if mask.px[y][x]:
                img.set(x0 + x, y0 + y, {1: WHITE, 2: ACCENT}[mask.px[y][x]])
    return img


def till_background(top, bottom, w=64, h=64):
    """A vertical shade, stretched over the whole window or grid."""
    img = Img(w, h, top)
    for y in range(h):
        img.rect(0, y, w, y + 1, mix(top, bottom, y / (h - 1)))
    return img


# The classic till's six buttons: name, symbol, colour (the names are the till's).
TILL_BUTTONS = [
    ("cassetto", sym_cassetto, rgb(0x60, 0x7D, 0x8B)),
    ("Foglio", sym_foglio, rgb(0x1E, 0x88, 0xE5)),
    ("croce", sym_croce, rgb(0xC6, 0x28, 0x28)),
    ("Assegni", sym_assegni, rgb(0x6D, 0x4C, 0x41)),
    ("Carta", sym_carta, rgb(0x3F, 0x51, 0xB5)),
    ("Soldi", sym_soldi, rgb(0x2E, 0x7D, 0x32)),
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
    # the OK and cancel buttons are 104 x 25 and take the frame's width
    labelled_button(small_ok, rgb(0x1E, 0x88, 0xE5)).save(out / "Ok25.zel")
    labelled_button(small_annulla, rgb(0x75, 0x75, 0x75)).save(out / "Annulla25.zel")
    # three-slice backgrounds: 15-pixel caps and a 20-pixel middle tiled along the caption
    long_button(rgb(0x78, 0x90, 0x9C), h=21).save(out / "medio.zel")
    long_button(rgb(0xF5, 0x7C, 0x00)).save(out / "Arancione+.zel")
    long_button(rgb(0x1E, 0x88, 0xE5)).save(out / "Blu+.zel")
    for name, symbol, colour in ICONS:
        icon_strip(symbol, colour).save(out / f"{name}.zel")
    tab_face(rgb(0xEE, 0xEE, 0xEE), rgb(0xB8, 0xB8, 0xB8), rgb(0x80, 0x80, 0x80)).save(out / "Grigio.zel")
    tab_face(rgb(0xE3, 0xF2, 0xFD), rgb(0x90, 0xCA, 0xF9), rgb(0x1E, 0x5A, 0x96)).save(out / "Azzurro.zel")
    tab_face(rgb(0xEE, 0xEE, 0xEE), rgb(0xB8, 0xB8, 0xB8), rgb(0x80, 0x80, 0x80), pill=True).save(out / "PulsGrigio.zel")
    tab_face(rgb(0xBB, 0xDE, 0xFB), rgb(0x42, 0xA5, 0xF5), rgb(0x15, 0x55, 0x9A), pill=True).save(out / "PulsBlu.zel")
    menu = Img(16 * 8, 16, rgb(0xFF, 0x00, 0xFF))
    for i, (_, _, colour) in enumerate(BUTTONS[::3][:8]):
        menu.rounded(i * 16 + 2, 2, i * 16 + 14, 14, 3, colour)
    menu.save(out / "MinMenu.zel")
    mago().save(out / "mago.bmp")
    importa().save(out / "ImpAAA.bmp")
    lucchetto(True).save_png(out / "lucchetto_C.png", KEY)
    lucchetto(False).save_png(out / "lucchetto_A.png", KEY)
    for nome, colore in (("sfVerde", rgb(0x43, 0xA0, 0x47)), ("sfGiallo", rgb(0xFD, 0xD8, 0x35)),
                         ("sfRosso", rgb(0xE5, 0x39, 0x35))):
        semaforo(colore).save_png(out / f"{nome}.png", KEY)
    for tipo in ("Ok", "Ko", "Attenzione"):
        esito(tipo).save_png(out / f"{tipo}.png", KEY)
    for colore, azioni in COMMANDS.items():
        for azione in azioni:
            command_picture(sigla(azione), colore).save_png(out / f"{azione}.png", KEY)
    altri().save_png(out / "Altri.png", KEY)
    for name, symbol, colour in TILL_BUTTONS:
        for stato in range(3):
            till_button(symbol, colour, stato, w=90 if name == "Soldi" else 84).save(out / f"{name}{stato}.zel")
    till_background(rgb(0xE8, 0xEC, 0xF0), rgb(0xC4, 0xCC, 0xD4)).save(out / "display.zel")
    till_background(rgb(0xFA, 0xFA, 0xF5), rgb(0xE6, 0xE9, 0xEC)).save(out / "SfondoRegCassa.zel")


if __name__ == "__main__":
    main()
