#!/usr/bin/env python3
"""Writes the seed corpus of the sheet readers' fuzz targets (xlsx/, ods/, csv/).

Run from this folder: python3 genera.py. Besides ordinary files, each folder
holds the crafted inputs that once blew the readers up; the tests replay every
file and name the crafted ones. An input not starting with "PK" is read as the
XML part itself (xlsx: the sheet, a NUL byte, the shared strings; ods: content.xml).
"""
import os
import zipfile

S = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'


def xlsx(nome, foglio, condivise=None):
    with zipfile.ZipFile(os.path.join('xlsx', nome), 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr('[Content_Types].xml', '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>')
        z.writestr('xl/worksheets/sheet1.xml', foglio)
        if condivise is not None:
            z.writestr('xl/sharedStrings.xml', condivise)


def foglio(righe):
    return f'<worksheet {S}><sheetData>{righe}</sheetData></worksheet>'


ODS = ('<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
       'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
       'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"><office:body><office:spreadsheet>'
       '<table:table table:name="Foglio1">{}</table:table></office:spreadsheet></office:body></office:document-content>')


def ods(nome, righe):
    with zipfile.ZipFile(os.path.join('ods', nome), 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr('mimetype', 'application/vnd.oasis.opendocument.spreadsheet', zipfile.ZIP_STORED)
        z.writestr('content.xml', ODS.format(righe))


for d in ('xlsx', 'ods', 'csv'):
    os.makedirs(d, exist_ok=True)

# --- xlsx
condivise = (f'<sst {S}><si><t>Rag</t></si><si><t>Rossi &amp; figli</t></si>'
             '<si><r><t>Bian</t></r><r><t>chi</t></r><rPh><t>ビアンキ</t></rPh></si></sst>')
righe = ('<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="inlineStr"><is><t>Numeric1</t></is></c></row>'
         '<row r="2"><c r="A2" t="s"><v>1</v></c><c r="B2"><v>1500</v></c></row>'
         '<row r="4"><c t="s"><v>2</v></c><c><v>2.5</v></c><c r="D4" t="b"><v>1</v></c></row>')
xlsx('clienti.xlsx', foglio(righe), condivise)
with open('xlsx/foglio_e_condivise.xml', 'wb') as f:
    f.write(foglio(righe).encode() + b'\0' + condivise.encode())
# Every row asks for column AAAAA (once 3 GB from 1.3 KB).
xlsx('colonna_AAAAA.xlsx', foglio(''.join(f'<row r="{r}"><c r="AAAAA{r}"><v>1</v></c></row>' for r in range(1, 60))))
# One cell in column ZZZZZZ (once a 10 GB block).
xlsx('colonna_ZZZZZZ1.xlsx', foglio('<row r="1"><c r="ZZZZZZ1"><v>1</v></c></row>'))
# Column letters that overflow a 32-bit count.
xlsx('colonna_FXSHRXX1.xlsx', foglio('<row r="1"><c r="FXSHRXX1"><v>1</v></c></row>'))
xlsx('riga_oltre.xlsx', foglio('<row r="2000000"><c r="A2000000"><v>1</v></c></row>'))
xlsx('testo_lungo.xlsx', foglio('<row><c t="inlineStr"><is><t>' + 'x' * 40000 + '</t></is></c></row>'))
xlsx('dtd.xlsx', '<!DOCTYPE w [<!ENTITY a "b">]>' + foglio('<row><c t="inlineStr"><is><t>&a;</t></is></c></row>'))

# --- ods
cella = '<table:table-cell office:value-type="string"><text:p>{}</text:p></table:table-cell>'
ods('clienti.ods',
    '<table:table-row>' + cella.format('Rag') + cella.format('Indi') + '</table:table-row>'
    '<table:table-row>' + cella.format('Rossi<text:s text:c="2"/>Srl') +
    '<table:table-cell office:value-type="float" office:value="1500"><text:p>1.500</text:p></table:table-cell>'
    '</table:table-row>'
    '<table:table-row table:number-rows-repeated="2"><table:table-cell table:number-columns-repeated="1024"/></table:table-row>'
    '<table:table-row><table:covered-table-cell/>' + cella.format('B5') +
    '<table:table-cell table:number-columns-repeated="16000"/></table:table-row>'
    '<table:table-row table:number-rows-repeated="1048000"><table:table-cell table:number-columns-repeated="1024"/></table:table-row>')
with open('ods/contenuto.xml', 'w') as f:
    f.write(ODS.format('<table:table-row table:number-rows-repeated="3">' + cella.format('x') + '</table:table-row>'))
# Repeated rows and columns that once laid out 40 million cells from a few hundred bytes.
ods('righe_ripetute.ods',
    '<table:table-row table:number-rows-repeated="1000000"><table:table-cell table:number-columns-repeated="16384" '
    'office:value-type="string"><text:p>x</text:p></table:table-cell></table:table-row>')
ods('colonne_oltre.ods',
    '<table:table-row><table:table-cell table:number-columns-repeated="20000"/>' + cella.format('x') + '</table:table-row>')
ods('spazi.ods', '<table:table-row><table:table-cell><text:p><text:s text:c="99999999"/>'
    + '<text:s text:c="1000"/>' * 40 + '</text:p></table:table-cell></table:table-row>')

# --- csv
with open('csv/clienti_cp1252.csv', 'wb') as f:
    f.write('Rag;Localita;Numeric1\r\nCaffè Perù;Forlì;1.500\r\n"Rossi; ""figli""";Città;\r\n'.encode('cp1252'))
with open('csv/clienti_utf8_bom.csv', 'wb') as f:
    f.write('\ufeffRag,Localita\nCaffè,Forlì\n'.encode('utf-8'))
with open('csv/colonne_oltre.csv', 'w') as f:
    f.write('Rag' + ';' * 16384 + 'x\n')
with open('csv/virgolette_aperte.csv', 'w') as f:
    f.write('Rag;Indi\n"Rossi;Via\n')
