#!/usr/bin/env python3
"""Writes the program's pictures as SVG files into resources/artwork/ and resources/backimg.svg.

All artwork is drawn here from simple shapes; run this script again after changing it.
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "artwork")
FONT = "Noto Sans CJK SC, Source Han Sans SC, WenQuanYi Micro Hei, sans-serif"

BUTTONS = {
    "btn_read": ("阅读用户手册", "#2f7d32", "book"),
    "btn_update": ("更新用户手册", "#1565c0", "arrow"),
    "btn_browse": ("定位手册文件", "#6a4c93", "folder"),
    "btn_reader": ("安装阅读软件", "#c75b12", "box"),
}

# Face colours per state: top, bottom of the gradient, border, text.
STATES = {
    "up": ("#fdfdfd", "#e4e8ee", "#9aa5b4", "#1f2d3d", 0),
    "hot": ("#ffffff", "#d6e8fb", "#3d86d8", "#0d47a1", 0),
    "down": ("#c9d9ee", "#e9f1fb", "#2a6bb8", "#0d3c78", 1),
}


def glyph(kind, colour, dx, dy):
    x, y = 12 + dx, 9 + dy
    if kind == "book":
        return (f'<path d="M{x} {y+2} h8 a3 3 0 0 1 3 3 v14 a3 3 0 0 0 -3 -2 h-8 z" fill="{colour}"/>'
                f'<path d="M{x+22} {y+2} h-8 a3 3 0 0 0 -3 3 v14 a3 3 0 0 1 3 -2 h8 z" fill="{colour}" opacity="0.75"/>')
    if kind == "arrow":
        return (f'<circle cx="{x+10}" cy="{y+10}" r="10" fill="{colour}"/>'
                f'<path d="M{x+10} {y+4} v9 M{x+6} {y+10} l4 4 l4 -4" stroke="#fff" stroke-width="2.2" fill="none" stroke-linecap="round"/>')
    if kind == "folder":
        return (f'<path d="M{x} {y+4} h7 l2 2 h11 v13 h-20 z" fill="{colour}"/>'
                f'<circle cx="{x+14}" cy="{y+13}" r="3.5" fill="none" stroke="#fff" stroke-width="1.8"/>'
                f'<path d="M{x+16.5} {y+15.5} l3 3" stroke="#fff" stroke-width="1.8"/>')
    return (f'<rect x="{x}" y="{y+3}" width="20" height="15" rx="2" fill="{colour}"/>'
            f'<path d="M{x+10} {y+6} v8 M{x+6} {y+11} l4 4 l4 -4" stroke="#fff" stroke-width="2" fill="none"/>')


def button(label, accent, kind, state):
    top, bottom, border, text, shift = STATES[state]
    return f'''<svg xmlns="http://www.w3.org/2000/svg" width="138" height="37" viewBox="0 0 138 37">
  <defs><linearGradient id="g" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="{top}"/><stop offset="1" stop-color="{bottom}"/></linearGradient></defs>
  <rect x="0.5" y="0.5" width="137" height="36" rx="6" fill="url(#g)" stroke="{border}"/>
  {glyph(kind, accent, shift, shift)}
  <text x="{86 + shift}" y="{24 + shift}" font-family="{FONT}" font-size="14" font-weight="bold"
        fill="{text}" text-anchor="middle">{label}</text>
</svg>
'''


BANNER = f'''<svg xmlns="http://www.w3.org/2000/svg" width="512" height="239" viewBox="0 0 512 239">
  <defs>
    <linearGradient id="sky" x1="0" y1="0" x2="1" y2="1">
      <stop offset="0" stop-color="#0f3d6e"/><stop offset="0.55" stop-color="#1b6aa5"/><stop offset="1" stop-color="#3fa0d8"/>
    </linearGradient>
    <linearGradient id="floor" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#ffffff" stop-opacity="0.92"/><stop offset="1" stop-color="#e8f1fa" stop-opacity="0.96"/>
    </linearGradient>
  </defs>
  <rect width="512" height="239" fill="url(#sky)"/>
  <g opacity="0.18" stroke="#ffffff" stroke-width="1">
    <path d="M0 60 L512 20 M0 80 L512 40 M300 0 L360 239 M380 0 L440 239"/>
  </g>
  <g opacity="0.25" fill="#ffffff">
    <rect x="400" y="18" width="14" height="40"/><rect x="418" y="8" width="14" height="50"/><rect x="436" y="26" width="14" height="32"/>
  </g>
  <text x="22" y="40" font-family="{FONT}" font-size="22" font-weight="bold" fill="#ffffff">《CalvarixV2025》</text>
  <text x="24" y="72" font-family="{FONT}" font-size="26" font-weight="bold" fill="#ffe082" letter-spacing="6">用户手册</text>
  <text x="160" y="70" font-family="{FONT}" font-size="12" fill="#d8e9f7">工程造价计价软件 · 欢迎使用</text>
  <rect x="78" y="92" width="356" height="120" rx="10" fill="url(#floor)"/>
  <text x="256" y="230" font-family="{FONT}" font-size="10" fill="#d8e9f7" text-anchor="middle">阅读 · 定位 · 更新</text>
</svg>
'''

BADGE = '''<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">
  <circle cx="16" cy="16" r="14.5" fill="#1e88e5" stroke="#ffffff" stroke-width="2"/>
  <circle cx="16" cy="9.5" r="2.3" fill="#ffffff"/>
  <rect x="13.8" y="13.5" width="4.4" height="11" rx="1.5" fill="#ffffff"/>
</svg>
'''

ICON = f'''<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">
  <rect x="8" y="4" width="44" height="56" rx="4" fill="#1b6aa5"/>
  <rect x="14" y="10" width="32" height="44" rx="2" fill="#ffffff"/>
  <path d="M20 20 h20 M20 27 h20 M20 34 h14" stroke="#1b6aa5" stroke-width="3" stroke-linecap="round"/>
  <circle cx="44" cy="46" r="12" fill="#ffb300"/>
  <text x="44" y="51.5" font-family="DejaVu Sans, sans-serif" font-size="15" font-weight="bold" fill="#ffffff" text-anchor="middle">C</text>
</svg>
'''

PLACEHOLDER = '''<svg xmlns="http://www.w3.org/2000/svg" width="200" height="200" viewBox="0 0 200 200">
  <g fill="none" stroke="#d5d9df" stroke-width="6" stroke-linejoin="round">
    <path d="M55 25 h65 l30 30 v120 h-95 z"/>
    <path d="M120 25 v30 h30"/>
  </g>
  <g stroke="#e1e5ea" stroke-width="6" stroke-linecap="round">
    <path d="M72 80 h60 M72 98 h60 M72 116 h40"/>
  </g>
  <g fill="#cfd6de">
    <circle cx="78" cy="150" r="6"/><circle cx="100" cy="150" r="6" opacity="0.7"/><circle cx="122" cy="150" r="6" opacity="0.4"/>
  </g>
</svg>
'''


def write(path, text):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, (label, accent, kind) in BUTTONS.items():
        for state in STATES:
            write(os.path.join(OUT, f"{name}_{state}.svg"), button(label, accent, kind, state))
    write(os.path.join(OUT, "banner.svg"), BANNER)
    write(os.path.join(OUT, "about_badge.svg"), BADGE)
    write(os.path.join(OUT, "app_icon.svg"), ICON)
    write(os.path.join(HERE, "backimg.svg"), PLACEHOLDER)


if __name__ == "__main__":
    main()
