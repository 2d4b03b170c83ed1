"""A minimal .xls workbook (BIFF8 in a compound file): one sheet of texts and numbers,
for the scenarios that hand the program a spreadsheet in the old binary format."""
import struct


def _rec(tipo, dati):
    return struct.pack("<HH", tipo, len(dati)) + dati


def _testo(s):
    """XLUnicodeString, 8-bit when every character fits, else UTF-16."""
    try:
        b = s.encode("latin-1")
        return struct.pack("<HB", len(s), 0) + b
    except UnicodeEncodeError:
        return struct.pack("<HB", len(s), 1) + s.encode("utf-16-le")


def biff(righe, foglio="Foglio1"):
    """The workbook stream: `righe` a list of rows, each a list of str, float/int or None."""
    testi = []
    for r in righe:
        for v in r:
            if isinstance(v, str) and v not in testi:
                testi.append(v)
    bof = lambda dt: _rec(0x0809, struct.pack("<HHHHII", 0x0600, dt, 0x0DBB, 0x07CC, 0, 6))
    nome = struct.pack("<BB", len(foglio), 0) + foglio.encode("latin-1")
    sst = _rec(0x00FC, struct.pack("<II", len(testi), len(testi)) + b"".join(_testo(t) for t in testi))
    # Records the reader skips, so that the stream is stored in regular sectors (4096 bytes and more).
    riempi = _rec(0x005C, b" " * 112) * 40
    testa_senza = bof(0x0005) + _rec(0x0042, struct.pack("<H", 1200)) + riempi
    boundsheet_len = 4 + 6 + len(nome)
    inizio_foglio = len(testa_senza) + boundsheet_len + len(sst) + 4
    testa = testa_senza + _rec(0x0085, struct.pack("<IBB", inizio_foglio, 0, 0) + nome) + sst + _rec(0x000A, b"")
    assert len(testa) == inizio_foglio
    celle = b""
    for i, r in enumerate(righe):
        for j, v in enumerate(r):
            if isinstance(v, str):
                celle += _rec(0x00FD, struct.pack("<HHHI", i, j, 15, testi.index(v)))
            elif v is not None:
                celle += _rec(0x0203, struct.pack("<HHHd", i, j, 15, float(v)))
    colonne = max((len(r) for r in righe), default=0)
    corpo = bof(0x0010) + _rec(0x0200, struct.pack("<IIHHH", 0, len(righe), 0, colonne, 0)) + celle + _rec(0x000A, b"")
    return testa + corpo


def compound(flusso, nome="Workbook"):
    """The compound file holding one stream (at least 4096 bytes) in 512-byte sectors."""
    assert len(flusso) >= 4096
    FREE, END, FATSECT, NOSTREAM = 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFD, 0xFFFFFFFF
    n = (len(flusso) + 511) // 512
    assert 2 + n <= 128
    fat = [FATSECT, END] + [3 + k if k < n - 1 else END for k in range(n)]
    fat += [FREE] * (128 - len(fat))
    header = (bytes.fromhex("D0CF11E0A1B11AE1") + b"\0" * 16 +
              struct.pack("<HHHHH", 0x003E, 3, 0xFFFE, 9, 6) + b"\0" * 6 +
              struct.pack("<IIIIIIIII", 0, 1, 1, 0, 4096, END, 0, END, 0) +
              struct.pack("<I", 0) + struct.pack("<I", FREE) * 108)
    assert len(header) == 512

    def voce(nome, tipo, figlio, inizio, dim):
        n16 = nome.encode("utf-16-le") + b"\0\0"
        return (n16.ljust(64, b"\0") + struct.pack("<HBB", len(n16), tipo, 1) +
                struct.pack("<III", NOSTREAM, NOSTREAM, figlio) + b"\0" * 16 + struct.pack("<I", 0) + b"\0" * 16 +
                struct.pack("<III", inizio, dim, 0))
    vuota = b"\0" * 64 + struct.pack("<HBB", 0, 0, 0) + struct.pack("<III", NOSTREAM, NOSTREAM, NOSTREAM) + b"\0" * 48
    cartella = voce("Root Entry", 5, 1, END, 0) + voce(nome, 2, NOSTREAM, 2, len(flusso)) + vuota + vuota
    assert len(cartella) == 512
    return header + struct.pack("<128I", *fat) + cartella + flusso.ljust(n * 512, b"\0")


def scrivi(path, righe):
    with open(path, "wb") as f:
        f.write(compound(biff(righe)))
