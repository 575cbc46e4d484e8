#!/usr/bin/env python3
"""Generates pdf/fonts/PdfEncodingData.cpp: the code -> glyph name tables of the built-in
encodings and a compact glyph name -> Unicode list.

StandardEncoding, Symbol and ZapfDingbats come from the Adobe-derived encoding files that
X11 installs (/usr/share/fonts/X11/encodings, package xfonts-utils / fontconfig data); WinAnsi,
MacRoman and PDFDocEncoding names follow ISO 32000-1 Annex D. Unicode values of the names are
found by pairing each table with its code page and adding a list of further common names."""
import codecs, gzip, sys

ENC = '/usr/share/fonts/X11/encodings/'

def read_x11(name):
    names, uni, section = {}, {}, None
    for line in gzip.open(ENC + name + '.enc.gz', 'rt'):
        line = line.split('#')[0].strip()
        if not line: continue
        if line.startswith('STARTMAPPING'):
            section = line.split()[1]; continue
        if line.startswith(('ENDMAPPING', 'UNDEFINE', 'START', 'END')): continue
        a, b = line.split()[:2]
        code = int(a, 0)
        if section == 'postscript': names[code] = b
        elif section == 'unicode': uni[code] = int(b, 0)
    return names, uni

std_names, std_uni = read_x11('adobe-standard')
sym_names, sym_uni = read_x11('adobe-symbol')
ding_names, ding_uni = read_x11('adobe-dingbats')
std_names = {c: n for c, n in std_names.items() if 32 <= c <= 255}

ascii_names = ('space exclam quotedbl numbersign dollar percent ampersand quotesingle parenleft parenright '
    'asterisk plus comma hyphen period slash zero one two three four five six seven eight nine colon '
    'semicolon less equal greater question at A B C D E F G H I J K L M N O P Q R S T U V W X Y Z '
    'bracketleft backslash bracketright asciicircum underscore grave a b c d e f g h i j k l m n o p q r s '
    't u v w x y z braceleft bar braceright asciitilde').split()
latin1_names = ('space exclamdown cent sterling currency yen brokenbar section dieresis copyright ordfeminine '
    'guillemotleft logicalnot hyphen registered macron degree plusminus twosuperior threesuperior acute mu '
    'paragraph periodcentered cedilla onesuperior ordmasculine guillemotright onequarter onehalf '
    'threequarters questiondown Agrave Aacute Acircumflex Atilde Adieresis Aring AE Ccedilla Egrave Eacute '
    'Ecircumflex Edieresis Igrave Iacute Icircumflex Idieresis Eth Ntilde Ograve Oacute Ocircumflex Otilde '
    'Odieresis multiply Oslash Ugrave Uacute Ucircumflex Udieresis Yacute Thorn germandbls agrave aacute '
    'acircumflex atilde adieresis aring ae ccedilla egrave eacute ecircumflex edieresis igrave iacute '
    'icircumflex idieresis eth ntilde ograve oacute ocircumflex otilde odieresis divide oslash ugrave uacute '
    'ucircumflex udieresis yacute thorn ydieresis').split()
assert len(ascii_names) == 95 and len(latin1_names) == 96

win = {32 + i: n for i, n in enumerate(ascii_names)}
win.update({160 + i: n for i, n in enumerate(latin1_names)})
win.update(dict(zip([128, 130, 131, 132, 133, 134, 135, 136, 137, 138, 139, 140, 142, 145, 146, 147, 148,
                     149, 150, 151, 152, 153, 154, 155, 156, 158, 159],
    'Euro quotesinglbase florin quotedblbase ellipsis dagger daggerdbl circumflex perthousand Scaron '
    'guilsinglleft OE Zcaron quoteleft quoteright quotedblleft quotedblright bullet endash emdash tilde '
    'trademark scaron guilsinglright oe zcaron Ydieresis'.split())))
# Unused codes above 40 map to the bullet (ISO 32000-1 Annex D, note 6).
for c in (127, 129, 141, 143, 144, 157): win[c] = 'bullet'

pdfdoc = {32 + i: n for i, n in enumerate(ascii_names)}
pdfdoc.update({160 + i: n for i, n in enumerate(latin1_names)})
del pdfdoc[173]
pdfdoc[160] = 'Euro'
pdfdoc.update(dict(zip(range(24, 32), 'breve caron circumflex dotaccent hungarumlaut ogonek ring tilde'.split())))
pdfdoc.update(dict(zip(range(128, 159),
    'bullet dagger daggerdbl ellipsis emdash endash florin fraction guilsinglleft guilsinglright minus '
    'perthousand quotedblbase quotedblleft quotedblright quoteleft quoteright quotesinglbase trademark fi fl '
    'Lslash OE Scaron Ydieresis Zcaron dotlessi lslash oe scaron zcaron'.split())))

mac = {32 + i: n for i, n in enumerate(ascii_names)}
mac[39] = 'quotesingle'; mac[96] = 'grave'
mac.update(dict(zip(range(128, 256),
    ('Adieresis Aring Ccedilla Eacute Ntilde Odieresis Udieresis aacute agrave acircumflex adieresis atilde '
     'aring ccedilla eacute egrave ecircumflex edieresis iacute igrave icircumflex idieresis ntilde oacute '
     'ograve ocircumflex odieresis otilde uacute ugrave ucircumflex udieresis dagger degree cent sterling '
     'section bullet paragraph germandbls registered copyright trademark acute dieresis notequal AE Oslash '
     'infinity plusminus lessequal greaterequal yen mu partialdiff summation product pi integral ordfeminine '
     'ordmasculine Omega ae oslash questiondown exclamdown logicalnot radical florin approxequal Delta '
     'guillemotleft guillemotright ellipsis space Agrave Atilde Otilde OE oe endash emdash quotedblleft '
     'quotedblright quoteleft quoteright divide lozenge ydieresis Ydieresis fraction currency guilsinglleft '
     'guilsinglright fi fl daggerdbl periodcentered quotesinglbase quotedblbase perthousand Acircumflex '
     'Ecircumflex Aacute Edieresis Egrave Iacute Icircumflex Idieresis Igrave Oacute Ocircumflex apple Ograve '
     'Uacute Ucircumflex Ugrave dotlessi circumflex tilde macron breve dotaccent ring cedilla hungarumlaut '
     'ogonek caron').split())))
assert len(mac) == 95 + 128

glyphs = {}
def add(name, u):
    if name and name not in glyphs and u: glyphs[name] = u

for c, n in win.items(): add(n, ord(bytes([c]).decode('cp1252', errors='replace')) if c not in (127, 129, 141, 143, 144, 157) else 0x2022)
for c, n in pdfdoc.items():
    if c >= 128 or c < 32:
        pass
for c, n in mac.items():
    if c == 240: continue
    add(n, ord(bytes([c]).decode('mac_roman')))
for c, n in std_names.items(): add(n, std_uni.get(c))
for c, n in sym_names.items(): add(n, sym_uni.get(c))
for c, n in ding_names.items(): add(n, ding_uni.get(c))
latin_ext_a = ('Amacron amacron Abreve abreve Aogonek aogonek Cacute cacute Ccircumflex ccircumflex Cdotaccent '
    'cdotaccent Ccaron ccaron Dcaron dcaron Dcroat dcroat Emacron emacron Ebreve ebreve Edotaccent edotaccent '
    'Eogonek eogonek Ecaron ecaron Gcircumflex gcircumflex Gbreve gbreve Gdotaccent gdotaccent Gcommaaccent '
    'gcommaaccent Hcircumflex hcircumflex Hbar hbar Itilde itilde Imacron imacron Ibreve ibreve Iogonek '
    'iogonek Idotaccent dotlessi IJ ij Jcircumflex jcircumflex Kcommaaccent kcommaaccent kgreenlandic Lacute '
    'lacute Lcommaaccent lcommaaccent Lcaron lcaron Ldot ldot Lslash lslash Nacute nacute Ncommaaccent '
    'ncommaaccent Ncaron ncaron napostrophe Eng eng Omacron omacron Obreve obreve Ohungarumlaut ohungarumlaut '
    'OE oe Racute racute Rcommaaccent rcommaaccent Rcaron rcaron Sacute sacute Scircumflex scircumflex '
    'Scedilla scedilla Scaron scaron Tcommaaccent tcommaaccent Tcaron tcaron Tbar tbar Utilde utilde Umacron '
    'umacron Ubreve ubreve Uring uring Uhungarumlaut uhungarumlaut Uogonek uogonek Wcircumflex wcircumflex '
    'Ycircumflex ycircumflex Ydieresis Zacute zacute Zdotaccent zdotaccent Zcaron zcaron longs').split()
assert len(latin_ext_a) == 128, len(latin_ext_a)
for i, n in enumerate(latin_ext_a): add(n, 0x100 + i)
greek_upper = 'Alpha Beta Gamma Delta Epsilon Zeta Eta Theta Iota Kappa Lambda Mu Nu Xi Omicron Pi Rho'.split()
for i, n in enumerate(greek_upper): add(n, 0x391 + i)
for i, n in enumerate('Sigma Tau Upsilon Phi Chi Psi Omega'.split()): add(n, 0x3A3 + i)
for i, n in enumerate('alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron pi rho '
                      'sigma1 sigma tau upsilon phi chi psi omega'.split()): add(n, 0x3B1 + i)
extras = {
    'ff': 0xFB00, 'fi': 0xFB01, 'fl': 0xFB02, 'ffi': 0xFB03, 'ffl': 0xFB04, 'minus': 0x2212,
    'Euro': 0x20AC, 'nbspace': 0x00A0, 'sfthyphen': 0x00AD, 'dotlessj': 0x0237, 'Zdot': 0x017B,
    'zdot': 0x017C, 'Gdot': 0x0120, 'gdot': 0x0121, 'Cdot': 0x010A, 'cdot': 0x010B, 'Edot': 0x0116,
    'edot': 0x0117, 'Tcedilla': 0x0162, 'tcedilla': 0x0163, 'Gcedilla': 0x0122, 'gcedilla': 0x0123,
    'Kcedilla': 0x0136, 'kcedilla': 0x0137, 'Lcedilla': 0x013B, 'lcedilla': 0x013C, 'Ncedilla': 0x0145,
    'ncedilla': 0x0146, 'Rcedilla': 0x0156, 'rcedilla': 0x0157, 'Dslash': 0x0110, 'dslash': 0x0111,
    'commaaccent': 0x0326, 'quotereversed': 0x201B, 'figuredash': 0x2012, 'afii00208': 0x2015,
    'underscoredbl': 0x2017, 'quoteleftreversed': 0x201B, 'onedotenleader': 0x2024, 'twodotenleader': 0x2025,
    'exclamdbl': 0x203C, 'colonmonetary': 0x20A1, 'franc': 0x20A3, 'lira': 0x20A4, 'peseta': 0x20A7,
    'afii61248': 0x2105, 'Ifraktur': 0x2111, 'afii61289': 0x2113, 'afii61352': 0x2116, 'Rfraktur': 0x211C,
    'onethird': 0x2153, 'twothirds': 0x2154, 'oneeighth': 0x215B, 'threeeighths': 0x215C,
    'fiveeighths': 0x215D, 'seveneighths': 0x215E, 'arrowupdn': 0x2195, 'arrowupdnbse': 0x21A8,
    'orthogonal': 0x221F, 'house': 0x2302, 'revlogicalnot': 0x2310, 'integraltp': 0x2320,
    'integralbt': 0x2321, 'filledbox': 0x25A0, 'H22073': 0x25A1, 'H18543': 0x25AA, 'H18551': 0x25AB,
    'filledrect': 0x25AC, 'triagup': 0x25B2, 'triagrt': 0x25BA, 'triagdn': 0x25BC, 'triaglf': 0x25C4,
    'circle': 0x25CB, 'H18533': 0x25CF, 'invbullet': 0x25D8, 'invcircle': 0x25D9, 'openbullet': 0x25E6,
    'smileface': 0x263A, 'invsmileface': 0x263B, 'sun': 0x263C, 'female': 0x2640, 'male': 0x2642,
    'spade': 0x2660, 'club': 0x2663, 'heart': 0x2665, 'diamond': 0x2666, 'musicalnote': 0x266A,
    'musicalnotedbl': 0x266B, 'dotaccent': 0x02D9, 'ring': 0x02DA, 'ogonek': 0x02DB, 'hungarumlaut': 0x02DD,
    'caron': 0x02C7, 'breve': 0x02D8, 'circumflex': 0x02C6, 'tilde': 0x02DC, 'macron': 0x00AF,
    'quotesingle': 0x0027, 'grave': 0x0060, 'Ohorn': 0x01A0, 'ohorn': 0x01A1, 'Uhorn': 0x01AF,
    'uhorn': 0x01B0, 'Gcaron': 0x01E6, 'gcaron': 0x01E7, 'Aringacute': 0x01FA, 'aringacute': 0x01FB,
    'AEacute': 0x01FC, 'aeacute': 0x01FD, 'Oslashacute': 0x01FE, 'oslashacute': 0x01FF,
    'Scommaaccent': 0x0218, 'scommaaccent': 0x0219, 'Wgrave': 0x1E80, 'wgrave': 0x1E81, 'Wacute': 0x1E82,
    'wacute': 0x1E83, 'Wdieresis': 0x1E84, 'wdieresis': 0x1E85, 'Ygrave': 0x1EF2, 'ygrave': 0x1EF3,
    'endash': 0x2013, 'emdash': 0x2014, 'bullet': 0x2022, 'ellipsis': 0x2026, 'perthousand': 0x2030,
    'trademark': 0x2122, 'fraction': 0x2044, 'dieresis': 0x00A8, 'acute': 0x00B4, 'cedilla': 0x00B8,
    'periodcentered': 0x00B7, 'approxequal': 0x2248, 'notequal': 0x2260, 'lessequal': 0x2264,
    'greaterequal': 0x2265, 'infinity': 0x221E, 'lozenge': 0x25CA, 'partialdiff': 0x2202,
    'summation': 0x2211, 'product': 0x220F, 'radical': 0x221A, 'integral': 0x222B, 'Omega': 0x03A9,
    'Delta': 0x0394, 'mu': 0x00B5, 'pi': 0x03C0, 'dollar.oldstyle': 0, 'hyphen': 0x002D,
    'asteriskmath': 0x2217, 'dotmath': 0x22C5, 'apple': 0xF8FF, 'copyrightserif': 0xF6D9,
    'registerserif': 0xF6DA, 'trademarkserif': 0xF6DB, 'copyrightsans': 0xF8E9, 'registersans': 0xF8E8,
    'trademarksans': 0xF8EA, 'centinferior': 0xF6DF, 'dollarinferior': 0xF6E3,
}
# The hand list holds the usual values where the tables above disagree.
for n, u in extras.items():
    if u: glyphs[n] = u

def emit_table(out, name, table):
    out.write('const char* const %s[256] = {\n' % name)
    for row in range(0, 256, 8):
        cells = []
        for c in range(row, row + 8):
            n = table.get(c)
            cells.append('"%s"' % n if n else 'nullptr')
        out.write('    ' + ', '.join(cells) + ',\n')
    out.write('};\n\n')

def emit_uni(out, name, uni):
    out.write('const uint16_t %s[256] = {\n' % name)
    for row in range(0, 256, 12):
        out.write('    ' + ', '.join('0x%04X' % uni.get(c, 0) for c in range(row, min(row + 12, 256))) + ',\n')
    out.write('};\n\n')

path = sys.argv[1] if len(sys.argv) > 1 else 'pdf/fonts/PdfEncodingData.cpp'
with open(path, 'w') as out:
    out.write('// Generated by scripts/gen_font_tables.py; do not edit.\n')
    out.write('#include "pdf/fonts/PdfEncodingData.h"\n\nnamespace pdf::encoding_data {\n\n')
    emit_table(out, 'kStandard', std_names)
    emit_table(out, 'kWinAnsi', win)
    emit_table(out, 'kMacRoman', mac)
    emit_table(out, 'kPdfDoc', pdfdoc)
    emit_table(out, 'kSymbol', sym_names)
    emit_table(out, 'kZapfDingbats', ding_names)
    emit_uni(out, 'kSymbolUnicode', sym_uni)
    emit_uni(out, 'kZapfDingbatsUnicode', ding_uni)
    items = sorted(glyphs.items())
    out.write('const GlyphListEntry kGlyphList[] = {\n')
    for n, u in items:
        out.write('    {"%s", 0x%04X},\n' % (n, u))
    out.write('};\nconst size_t kGlyphListSize = %d;\n\n} // namespace pdf::encoding_data\n' % len(items))
print(len(glyphs), 'names')
