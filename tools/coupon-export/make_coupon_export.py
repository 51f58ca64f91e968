#!/usr/bin/python3
"""Writes a coupon-export spreadsheet (.xls or .xlsx) like the platform's daily coupon list.

The rows are made from a fixed seed, so the same arguments give the same rows in either format
(and, for .xls, the same file byte for byte).
Tests, benchmarks and the platform simulator use it. With --expect the script also writes, as
JSON, the rows that an import must store: duplicates skipped, the rows after an empty id
dropped, coupon texts and dates read by the import's rules.
"""

import argparse
import datetime
import json
import random
import re
import sys


HEADERS = [
    "商品id", "商品名称", "商品主图", "商品详情页链接地址", "商品一级类目", "淘宝客链接",
    "商品价格(单位：元)", "商品月销量", "收入比率(%)", "佣金", "卖家旺旺", "卖家id", "店铺名称",
    "平台类型", "优惠券id", "优惠券总量", "优惠券剩余量", "优惠券面额", "优惠券开始时间",
    "优惠券结束时间", "优惠券链接", "商品优惠券推广链接",
]
MAX_DATA_ROWS = 65535

CATEGORIES = ["女装", "男装", "母婴", "食品", "家居家装", "数码家电", "美妆个护", "鞋包配饰",
              "运动户外", "童装/婴儿装", "零食", "厨房电器"]
WORDS = ["新款", "女士", "男士", "儿童", "时尚", "加厚", "保暖", "纯棉", "休闲", "韩版", "宽松",
         "零食", "礼盒", "家用", "收纳", "厨房", "数码", "蓝牙", "耳机", "笔记本", "护肤", "精油",
         "玩具", "积木", "美食", "小吃", "按摩", "瑜伽", "饰品", "香水", "正品", "包邮"]
NOUNS = ["连衣裙", "T恤", "外套", "运动鞋", "背包", "面膜", "口红", "坚果", "牛肉干", "保温杯",
         "收纳盒", "充电宝", "数据线", "台灯", "抱枕", "毛巾", "袜子", "手机壳", "拼图", "奶粉"]
BASE_DATE = datetime.date(2024, 5, 1)
DATE_FORMAT = "yyyy-mm-dd"


def coupon_terms(text):
    """The import's reading of a coupon text: (amount, threshold)."""
    m = re.search(r"满(\d+)元减(\d+)元", text)
    if m:
        return int(m.group(2)), int(m.group(1))
    m = re.search(r"(\d+)元无条件券", text)
    if m:
        return int(m.group(1)), 0
    return 0, 0


def date_seconds(value):
    """The import's reading of a date cell: local seconds of the day, 0 for anything else."""
    if isinstance(value, datetime.date):
        day = value
    else:
        m = re.fullmatch(r"\s*(\d{4})-(\d{1,2})-(\d{1,2})\s*", value)
        if not m:
            return 0
        try:
            day = datetime.date(int(m.group(1)), int(m.group(2)), int(m.group(3)))
        except ValueError:
            return 0
    return (day - datetime.date(1970, 1, 1)).days * 86400


def number_or_none(value):
    if isinstance(value, (int, float)):
        return value
    try:
        return float(value.strip())
    except ValueError:
        return None


def cell_text(value):
    if isinstance(value, float) and value.is_integer():
        return "%d" % value
    return str(value)


def make_row(rng, index, picture_base=None):
    """One ordinary row (index counts data rows from 1)."""
    item_id = 520000000000 + index * 7919 + rng.randrange(7919)
    category = CATEGORIES[rng.randrange(len(CATEGORIES))]
    title = "".join(rng.choice(WORDS) for _ in range(rng.randint(2, 5))) + rng.choice(NOUNS)
    title += " %d号" % index
    price = round(rng.uniform(5, 500), 2)
    rate = round(rng.choice([1.5, 5, 10, 20, 20.5, 30, 45.5]), 2)
    tmall = rng.random() < 0.4
    if rng.random() < 0.8:
        amount = rng.choice([3, 5, 10, 20, 30, 50])
        threshold = max(amount + 1, int(price * rng.uniform(0.6, 1.2)))
        coupon = "满%d元减%d元" % (threshold, amount)
    else:
        coupon = "%d元无条件券" % rng.choice([2, 3, 5, 10])
    start = BASE_DATE + datetime.timedelta(days=rng.randrange(30))
    end = start + datetime.timedelta(days=rng.randrange(1, 60))
    seller = 1000000 + rng.randrange(900000000)
    activity = "%032x" % rng.getrandbits(128)
    total = rng.choice([1000, 5000, 10000, 50000, 100000])
    # The random picture name is drawn either way, so that the other columns stay the same.
    picture = "https://img.alicdn.com/bao/uploaded/i%d/%d/O1CN01%08x.jpg" % (
        index % 4 + 1, seller, rng.getrandbits(32))
    if picture_base:
        picture = "%s/%d.jpg" % (picture_base, item_id)
    return [
        float(item_id),
        title,
        picture,
        "http://item.taobao.com/item.htm?id=%d" % item_id,
        category,
        "https://s.click.taobao.com/t?e=m%%3D2%%26s%%3D%016x" % rng.getrandbits(64),
        price,
        float(rng.randrange(0, 100000)),
        rate,
        round(price * rate / 100, 2),
        "店主%d" % (seller % 100000),
        float(seller),
        "%s旗舰店" % rng.choice(NOUNS) if tmall else "%s小铺" % rng.choice(WORDS),
        "天猫" if tmall else "淘宝",
        activity,
        float(total),
        float(rng.randrange(total)),
        coupon,
        start.isoformat(),
        end.isoformat(),
        "https://uland.taobao.com/quan/detail?sellerId=%d&activityId=%s" % (seller, activity),
        "https://uland.taobao.com/coupon/edetail?e=%016x&itemId=%d" % (rng.getrandbits(64),
                                                                      item_id),
    ]


def apply_edge_case(rows, index, row, picture_base=None):
    """Rows 3 to 16 (1-based) carry the cases an import must survive."""
    if index == 3:
        row[1] = "他说\"好\"，it's 女士的 O'Neil \"特价\""
    elif index == 4:
        row[1] = "<script>alert('x')</script>&amp; <b>粗体</b> 女装"
        row[2] = (picture_base or "https://img.alicdn.com") + "/\"onerror=\"alert(1)"
        row[21] = "javascript:alert(\"x\")"
    elif index == 5:
        row[0] = rows[1][0]  # the id of row 2 again: this row is skipped
        row[1] = "重复的商品id"
    elif index == 6:
        row[18] = "2024-13-40"
        row[19] = "明天"
    elif index == 7:
        row[18] = datetime.date(2024, 6, 1)  # real date cells
        row[19] = datetime.date(2024, 6, 30)
    elif index == 8:
        row[17] = "20元无条件券"
    elif index == 9:
        row[17] = "店铺优惠券"
    elif index == 10:
        row[18] = "2024-5-1"
        row[19] = "2024-6-9"
    elif index == 11:
        row[0] = "%d" % row[0]  # the id as text
    elif index == 12:
        row[6] = "19.9"
        row[8] = 20.0
        row[17] = "满10元减10元"
    elif index == 13:
        row[1] = "🎁礼盒 零食大礼包"
    elif index == 14:
        row[17] = ""
        row[18] = ""
        row[19] = ""
    elif index == 15:
        row[13] = "淘宝"
    elif index == 16:
        row[17] = "满99999999999999999999元减10元"  # a threshold that does not fit
        row[19] = "2024-02-30"


def expected_row(row):
    amount, threshold = coupon_terms(row[17])
    return {
        "id": int(float(row[0])),
        "title": cell_text(row[1]),
        "image": cell_text(row[2]),
        "class": cell_text(row[4]),
        "link": cell_text(row[5]),
        "price": number_or_none(row[6]),
        "rate": number_or_none(row[8]),
        "tmall": 1 if row[13] == "天猫" else 0,
        "couponId": cell_text(row[14]),
        "couponSurplus": int(row[16]),
        "couponPrice": float(amount if amount < 2**63 else 0),
        "couponMinPrice": float(threshold if threshold < 2**63 else 0),
        "start": date_seconds(row[18]),
        "expires": date_seconds(row[19]),
        "couponURL": cell_text(row[20]),
        "URL": cell_text(row[21]),
    }


def write_xls(output, sheet_name, rows):
    import xlwt

    date_style = xlwt.easyxf(num_format_str=DATE_FORMAT)
    book = xlwt.Workbook(encoding="utf-8")
    sheet = book.add_sheet(sheet_name)
    for column, title in enumerate(HEADERS):
        sheet.write(0, column, title)
    for r, row in enumerate(rows, start=1):
        for column, value in enumerate(row):
            if value == "":
                continue
            if isinstance(value, datetime.date):
                sheet.write(r, column, value, date_style)
            else:
                sheet.write(r, column, value)
    book.save(output)


def write_xlsx(output, sheet_name, rows, inline_strings):
    """openpyxl writes every text inline in its cell; unless inline_strings, the texts are then
    moved into a shared-strings table, the form spreadsheet programs write."""
    import openpyxl
    from openpyxl.cell import WriteOnlyCell

    # Write-only mode streams the rows, as a large export needs; a date cell carries its format.
    book = openpyxl.Workbook(write_only=True)
    sheet = book.create_sheet(sheet_name)
    sheet.append(HEADERS)
    for row in rows:
        cells = []
        for value in row:
            if value == "":
                cells.append(None)
            elif isinstance(value, datetime.date):
                cell = WriteOnlyCell(sheet, value=value)
                cell.number_format = DATE_FORMAT
                cells.append(cell)
            else:
                cells.append(value)
        sheet.append(cells)
    book.save(output)
    if not inline_strings:
        share_strings(output)


INLINE_CELL = re.compile(r'<c r="([A-Z]+[0-9]+)"( s="[0-9]+")? t="inlineStr"><is><t[^>]*>(.*?)</t>'
                         r'</is></c>|<c r="([A-Z]+[0-9]+)"( s="[0-9]+")? t="inlineStr"><is><t[^>]*/>'
                         r'</is></c>', re.S)
SHEET_PART = "xl/worksheets/sheet1.xml"


def share_strings(output):
    """Rewrites the workbook with its inline texts in xl/sharedStrings.xml (each text once)."""
    import zipfile

    with zipfile.ZipFile(output) as book:
        parts = {info.filename: book.read(info.filename) for info in book.infolist()}
    index = {}
    table = []

    def shared(match):
        reference = match.group(1) or match.group(4)
        style = match.group(2) or match.group(5) or ""
        text = match.group(3) or ""
        if text not in index:
            index[text] = len(table)
            table.append(text)
        return '<c r="%s"%s t="s"><v>%d</v></c>' % (reference, style, index[text])

    sheet = INLINE_CELL.sub(shared, parts[SHEET_PART].decode("utf-8"))
    parts[SHEET_PART] = sheet.encode("utf-8")
    items = "".join('<si><t xml:space="preserve">%s</t></si>' % text for text in table)
    parts["xl/sharedStrings.xml"] = (
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
        '<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
        'count="%d" uniqueCount="%d">%s</sst>' % (len(table), len(table), items)).encode("utf-8")
    rels = parts["xl/_rels/workbook.xml.rels"].decode("utf-8")
    parts["xl/_rels/workbook.xml.rels"] = rels.replace(
        "</Relationships>",
        '<Relationship Type="http://schemas.openxmlformats.org/officeDocument/2006/'
        'relationships/sharedStrings" Target="sharedStrings.xml" Id="rIdStrings"/>'
        "</Relationships>").encode("utf-8")
    types = parts["[Content_Types].xml"].decode("utf-8")
    parts["[Content_Types].xml"] = types.replace(
        "</Types>",
        '<Override PartName="/xl/sharedStrings.xml" ContentType="application/'
        'vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/></Types>'
    ).encode("utf-8")
    with zipfile.ZipFile(output, "w", zipfile.ZIP_DEFLATED) as book:
        for name, data in parts.items():
            book.writestr(name, data)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("output", help="the spreadsheet file to write")
    parser.add_argument("--format", choices=["xls", "xlsx"],
                        help="the file's format (default: from the output's extension, else xls)")
    parser.add_argument("--rows", type=int, default=1000, help="data rows (at most 65535)")
    parser.add_argument("--inline-strings", action="store_true",
                        help=".xlsx: texts inline in their cells, not in the shared strings")
    parser.add_argument("--seed", type=int, default=20240501)
    parser.add_argument("--sheet", default="Page1", help="the sheet's name")
    parser.add_argument("--edge-cases", action="store_true",
                        help="rows 3 to 16 hold the edge cases (quotes, markup, bad dates, ...)")
    parser.add_argument("--empty-id-at", type=int, default=0,
                        help="the data row (from 1) whose id cell stays empty")
    parser.add_argument("--expect", help="also write the rows an import stores, as JSON")
    parser.add_argument("--picture-base",
                        help="pictures at BASE/<item id>.jpg instead of the platform's picture "
                             "host (for a server that draws them)")
    args = parser.parse_args()
    if not 0 <= args.rows <= MAX_DATA_ROWS:
        parser.error("--rows must be between 0 and %d" % MAX_DATA_ROWS)
    if args.format is None:
        args.format = "xlsx" if args.output.lower().endswith(".xlsx") else "xls"

    rng = random.Random(args.seed)
    rows = []
    for index in range(1, args.rows + 1):
        row = make_row(rng, index, args.picture_base)
        if args.edge_cases:
            apply_edge_case(rows, index, row, args.picture_base)
        if index == args.empty_id_at:
            row[0] = ""
        rows.append(row)

    if args.format == "xlsx":
        write_xlsx(args.output, args.sheet, rows, args.inline_strings)
    else:
        write_xls(args.output, args.sheet, rows)

    if args.expect:
        stored, seen, read = [], set(), 0
        for row in rows:
            if row[0] == "":
                break
            read += 1
            item = expected_row(row)
            if item["id"] in seen:
                continue
            seen.add(item["id"])
            stored.append(item)
        with open(args.expect, "w", encoding="utf-8") as f:
            json.dump({"total": len(rows), "read": read, "rows": stored}, f, ensure_ascii=False)
    return 0


if __name__ == "__main__":
    sys.exit(main())
