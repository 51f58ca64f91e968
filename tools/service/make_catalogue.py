#!/usr/bin/env python3
"""Writes the demo product catalogue of ravonde-service and its product pictures.

The output is the same on every run: every choice comes from a fixed linear congruential
sequence, so tests may rely on the catalogue's contents.

Usage: make_catalogue.py OUTPUT_FOLDER
Writes OUTPUT_FOLDER/catalogue.json and OUTPUT_FOLDER/images/<id>.png.
"""

import hashlib
import json
import os
import struct
import sys
import zlib

PRODUCT_COUNT = 120
PICTURE_SIZE = 96

# (category, product words, price range in yuan, colour of the picture)
CATEGORIES = [
    ("女装", ["碎花连衣裙", "针织开衫", "高腰牛仔裤", "雪纺衬衫"], (39, 199), (232, 96, 120)),
    ("男装", ["纯棉T恤", "休闲裤", "连帽卫衣", "商务衬衫"], (29, 169), (70, 110, 180)),
    ("零食", ["每日坚果", "手撕面包", "麻辣牛肉干", "芒果干"], (9, 69), (230, 160, 40)),
    ("美妆", ["哑光口红", "补水面膜", "气垫BB霜", "卸妆水"], (19, 159), (200, 70, 150)),
    ("家居", ["收纳盒", "四件套", "记忆棉枕头", "懒人沙发"], (15, 299), (110, 160, 110)),
    ("数码", ["快充数据线", "蓝牙耳机", "手机支架", "充电宝"], (9, 199), (60, 60, 70)),
    ("母婴", ["婴儿湿巾", "纸尿裤", "宝宝辅食碗", "儿童保温杯"], (12, 139), (250, 190, 200)),
    ("运动", ["跑步鞋", "瑜伽垫", "速干运动服", "跳绳"], (15, 259), (40, 170, 200)),
    ("厨具", ["不粘锅", "保鲜盒", "电热水壶", "菜刀套装"], (19, 229), (150, 100, 60)),
    ("个护", ["电动牙刷", "洗发水", "护手霜", "剃须刀"], (9, 189), (120, 200, 220)),
]
ADJECTIVES = ["新款", "爆款", "加厚", "大容量", "网红", "精选", "特惠", "正品"]
SEASONS = ["春季", "夏季", "秋季", "冬季", "四季"]
SHOP_WORDS = ["优选", "旗舰", "生活馆", "严选", "小铺", "百货"]


class Sequence:
    """A fixed pseudo-random sequence (the constants of Numerical Recipes)."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def next(self, bound):
        self.state = (self.state * 1664525 + 1013904223) & 0xFFFFFFFF
        return (self.state >> 8) % bound


def png_bytes(width, height, pixel):
    """A truecolour PNG whose pixels come from pixel(x, y) -> (r, g, b)."""
    raw = bytearray()
    for y in range(height):
        raw.append(0)  # filter type None
        for x in range(width):
            raw.extend(pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def picture(colour, mark, variant):
    """A product tile: a soft vertical gradient of the category colour with a white disc whose
    place depends on the product, so that no two pictures are the same."""
    cx = PICTURE_SIZE // 4 + mark % (PICTURE_SIZE // 2)
    cy = PICTURE_SIZE // 4 + (mark // 7) % (PICTURE_SIZE // 2)
    radius = PICTURE_SIZE // 6 + variant % 8

    def pixel(x, y):
        if (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius:
            return (255, 255, 255)
        shade = 0.65 + 0.35 * y / PICTURE_SIZE
        return tuple(min(255, int(c * shade)) for c in colour)

    return png_bytes(PICTURE_SIZE, PICTURE_SIZE, pixel)


def product(index, seq):
    category, words, (low, high), colour = CATEGORIES[index % len(CATEGORIES)]
    word = words[(index // len(CATEGORIES)) % len(words)]
    item_id = 560000000000 + index * 7919 + seq.next(997)
    seller = 2200000000 + index * 31 + seq.next(29)
    price_cents = (low + seq.next(high - low + 1)) * 100 + [0, 90, 80, 50][seq.next(4)]
    title = "%s%s%s %s" % (SEASONS[seq.next(len(SEASONS))], ADJECTIVES[seq.next(len(ADJECTIVES))],
                          word, category)
    rate_tenths = [15, 30, 50, 80, 105, 150, 205, 300][seq.next(8)]
    entry = {
        "id": item_id,
        "title": title,
        "price": price_cents / 100,
        "rate": rate_tenths / 10,
        "seller": seller,
        "shop": category + SHOP_WORDS[seq.next(len(SHOP_WORDS))] + "店",
        "userType": 1 if index % 3 == 0 else 0,
        "image": "images/%d.png" % item_id,
        # Every eleventh product takes part in no promotion: conv refuses it.
        "promotable": index % 11 != 10,
    }
    if index % 4 == 1:
        entry["comrate"] = (rate_tenths + 10) / 10
        entry["qqrate"] = (rate_tenths + 20) / 10
    if index % 2 == 0:
        amount = max(3, price_cents // 1000)  # about a tenth of the price, in yuan
        threshold = (price_cents // 100 // 10 + 1) * 10
        entry["coupons"] = [{
            "id": hashlib.md5(b"coupon-%d" % item_id).hexdigest(),
            "shop": seller + 1000000,
            "title": "%d元店铺优惠券" % amount,
            "surplus": 100 + seq.next(9900),
            "memo": "满%d元减%d元" % (threshold, amount),
            "start": "2024-01-01",
            "end": "2030-12-31",
        }]
        # Some shops offer more than one coupon; taken from the id, not from the sequence, so
        # that every other product stays as it was.
        if index % 10 == 4:
            for extra, kind in ((2, "粉丝专享券"), (5, "限时抢购券")):
                entry["coupons"].append({
                    "id": hashlib.md5(b"coupon-%d-%d" % (item_id, extra)).hexdigest(),
                    "shop": seller + 1000000,
                    "title": "%d元%s" % (amount + extra, kind),
                    "surplus": 50 + (item_id // extra) % 950,
                    "memo": "满%d元减%d元" % (threshold + 10 * extra, amount + extra),
                    "start": "2024-06-01",
                    "end": "2030-06-30",
                })
    else:
        entry["coupons"] = []
    return entry, colour


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(os.path.join(out, "images"), exist_ok=True)
    seq = Sequence(20240601)
    products = []
    for index in range(PRODUCT_COUNT):
        entry, colour = product(index, seq)
        with open(os.path.join(out, entry["image"]), "wb") as f:
            f.write(picture(colour, entry["id"] % 9973, index))
        products.append(entry)
    with open(os.path.join(out, "catalogue.json"), "w", encoding="utf-8") as f:
        json.dump({"products": products}, f, ensure_ascii=False, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
