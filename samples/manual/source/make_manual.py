#!/usr/bin/env python3
"""Writes manual.html (and its figures) for the sample user manual of 《CalvarixV2025》.

The text is our own: a fictional construction-cost pricing product. build.sh turns the HTML into
the PDF with LibreOffice.
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
FONT = "Noto Sans CJK SC, sans-serif"

CHAPTERS = [
    ("产品概述", "概述", [
        ("产品简介", "《CalvarixV2025》是一款面向建设工程全过程的计价软件，覆盖招标控制价、投标报价、施工过程结算与竣工结算等业务场景。软件以工程量清单为主线，把定额组价、人材机价格管理、费用汇总与报表输出组织在同一个工程文件中，帮助造价人员在较短时间内完成规范、准确的计价成果。",
         ["支持多专业、多标段的项目结构", "内置常用地区定额库与费用模板", "清单与定额双向关联，修改后自动重算", "报表可导出为 PDF、Excel 与电子标书格式"]),
        ("适用范围", "本软件适用于房屋建筑与装饰工程、通用安装工程、市政工程、园林绿化工程等专业的计价工作。施工单位、咨询单位、建设单位以及审计单位均可使用本软件编制或审核造价文件。",
         ["招标控制价编制", "投标报价编制", "进度款与签证变更计价", "竣工结算与审核对比"]),
        ("版本说明", "2025 版在前一版本的基础上重写了计算内核，显著提升了大型项目的重算速度；同时新增了批量调价、清单特征智能匹配与报表方案共享等功能。老版本工程文件可以直接打开，软件会自动完成格式升级并保留原文件备份。",
         ["计算内核重写，万条清单项目重算时间缩短约六成", "新增批量调价向导", "新增报表方案导入导出", "工程文件自动备份与恢复"]),
    ]),
    ("安装与启动", "安装", [
        ("运行环境", "为保证软件流畅运行，建议使用以下配置的计算机。配置低于推荐值时软件仍可运行，但大型项目的重算与报表生成会明显变慢。", None),
        ("安装步骤", "安装程序采用向导方式，按照提示逐步操作即可完成安装。安装过程中请关闭杀毒软件的实时监控，以免安装文件被误拦截。",
         ["双击安装程序，阅读并接受软件许可协议", "选择安装目录，建议保留默认路径", "选择需要安装的专业定额库", "点击“安装”，等待进度完成", "安装结束后勾选“立即启动”并点击“完成”"]),
        ("首次启动与注册", "首次启动时软件会检查授权状态。使用加密锁的用户请先插入加密锁；使用网络授权的用户请在弹出的对话框中填写授权服务器地址。授权成功后，软件进入欢迎页面。",
         ["插入加密锁或配置网络授权", "填写单位名称与联系人信息", "选择默认地区与默认专业", "进入欢迎页面，新建或打开工程"]),
    ]),
    ("界面介绍", "界面", [
        ("主窗口布局", "主窗口由功能区、项目导航树、编辑区与状态栏组成。功能区按业务分为“文件”“编制”“调价”“报表”“工具”等选项卡；项目导航树显示建设项目、单项工程与单位工程的层级；编辑区根据所选节点显示对应的编辑页面。", None),
        ("功能区与快捷键", "常用命令都可以通过快捷键执行。熟练使用快捷键可以显著提高录入效率。下表列出了最常用的快捷键。", None),
        ("个性化设置", "在“工具”选项卡的“选项”对话框中，可以设置界面皮肤、字体大小、自动保存间隔、小数位数与计算精度等。设置保存在当前用户的配置中，对所有工程生效。",
         ["界面皮肤：提供浅色、深色与高对比度三种方案", "自动保存：默认每十分钟保存一次", "小数位数：工程量默认保留三位小数，金额保留两位小数"]),
    ]),
    ("工程管理", "工程", [
        ("新建工程", "在欢迎页面点击“新建工程”，选择计价方式（清单计价或定额计价）、地区标准与专业，然后填写工程名称与工程概况。软件会按所选标准自动加载取费文件与费用汇总模板。",
         ["选择计价方式与地区标准", "填写项目名称、建设单位与编制单位", "设置单项工程与单位工程结构", "确认取费文件后点击“完成”"]),
        ("工程结构", "一个建设项目可以包含多个单项工程，每个单项工程下又可以包含多个单位工程。在项目导航树上单击右键，可以新增、复制、删除或重命名节点；拖动节点可以调整顺序。", None),
        ("保存与备份", "工程文件的扩展名为 .cvx。每次保存时软件会在同一目录的 backup 子目录中保留上一版本，最多保留十个版本。若工程文件意外损坏，可在“文件—恢复”中选择备份版本恢复。",
         ["保存：Ctrl+S", "另存为：可选择保存为旧版本格式", "恢复：从备份列表中选择时间点"]),
    ]),
    ("分部分项工程", "清单", [
        ("录入清单", "在分部分项页面中，可以直接输入九位或十二位清单编码，软件会自动带出项目名称、计量单位与工程量计算规则；也可以在清单指引中按章节查找后双击插入。",
         ["输入清单编码后按回车确认", "在“项目特征”列中描述特征，可从特征库中选择", "输入工程量或点击“工程量表达式”按钮编写计算式"]),
        ("项目特征与工作内容", "项目特征决定综合单价的组成，是报价准确的关键。软件提供特征模板，选择模板后只需填写具体参数即可生成规范的特征描述；工作内容随清单自动带出，可以按实际情况增删。", None),
        ("清单整理", "清单录入完成后，可使用“整理清单”功能按专业章节自动分部、排序与编号，并检查重复编码。整理前软件会自动保存一份备份，必要时可以撤销整理结果。",
         ["按章节分部", "按编码排序", "重新生成十二位编码", "检查重复清单与空工程量"]),
    ]),
    ("定额组价", "组价", [
        ("套用定额", "选中一条清单后，在下方的定额窗口中可以按章节浏览定额库，也可以直接输入定额编号。软件会根据清单特征推荐常用定额组合，点击“应用推荐”即可一次完成组价。", None),
        ("换算", "当实际施工做法与定额取定不同时，需要对定额进行换算。软件支持系数换算、材料替换、配合比换算与运距厚度换算等方式，换算信息会显示在定额编号后面。",
         ["系数换算：对人工、材料或机械乘以系数", "材料替换：以其他材料替换定额中的材料", "配合比换算：更换混凝土或砂浆的强度等级", "增减换算：按实际运距或厚度增减"]),
        ("综合单价分析", "综合单价由人工费、材料费、机械费、管理费和利润组成。在“单价分析”页面可以查看每条清单的单价构成，并与指标库中的参考单价对比，超出合理区间的项目会以颜色提示。", None),
    ]),
    ("措施项目与其他项目", "措施", [
        ("总价措施", "总价措施项目包括安全文明施工费、夜间施工增加费、二次搬运费等，一般按计算基数乘以费率计取。软件按地区标准预置了费率，用户可以根据招标文件调整。", None),
        ("单价措施", "单价措施项目如脚手架、模板、垂直运输等，可以像分部分项清单一样录入工程量并套用定额。软件可以根据建筑面积与檐高自动计算综合脚手架工程量。",
         ["录入措施清单", "套用措施定额", "检查措施费与实体费用的比例"]),
        ("暂列金额与计日工", "其他项目包括暂列金额、暂估价、计日工和总承包服务费。招标控制价中暂列金额通常按分部分项工程费的一定比例估列；投标报价中应按招标文件给定的金额填写，不得更改。", None),
    ]),
    ("人材机管理", "人材机", [
        ("价格汇总", "人材机汇总页面列出工程中用到的全部人工、材料与机械，以及它们的数量、定额价与市场价。修改市场价后，所有引用该材料的定额单价会立即重算。", None),
        ("载入信息价", "软件可以联网下载各地造价管理部门发布的信息价，也可以导入本单位的价格库。载入时可选择按编码匹配或按名称规格匹配，匹配结果会在对话框中列出供确认。",
         ["选择地区与期数", "选择匹配方式", "预览匹配结果并确认", "对未匹配材料手工询价"]),
        ("甲供材料与暂估材料", "对于建设单位供应的材料，可在“供货方式”列中设置为甲供，软件在费用汇总中自动扣除甲供材料费；暂估材料按招标文件给定的单价计入，并在报表中单独列示。", None),
    ]),
    ("费用汇总与调价", "费用", [
        ("费用汇总表", "费用汇总表按地区规定的计算程序汇总分部分项工程费、措施项目费、其他项目费、规费与税金，得出工程造价。每一行的计算基数与费率都可以查看和修改，修改记录会保存在工程中。", None),
        ("批量调价", "投标阶段常常需要把总价调整到目标值。批量调价向导提供按人材机价格调整、按综合单价系数调整与按目标总价反算三种方式，并可以锁定不参与调价的清单。",
         ["选择调价方式", "设置目标值与锁定项目", "预览调价结果", "确认后生成调价记录，可随时撤销"]),
        ("造价指标", "软件根据建筑面积自动计算单方造价、主要材料消耗量指标与各项费用占比，帮助用户判断报价是否合理。指标结果可以导出并汇入本单位的指标库。", None),
    ]),
    ("报表输出", "报表", [
        ("选择报表", "报表页面左侧按招标、投标、结算等用途列出报表方案，中间为报表目录，右侧为预览。勾选需要的报表后，可以批量打印或导出。", None),
        ("报表设计", "如果内置报表不满足要求，可以在报表设计器中修改表头、字段与格式，或新建报表。设计结果可以保存为方案，并导出给同事共享。",
         ["复制一张相近的报表作为起点", "在设计器中调整列宽与字段", "设置页眉页脚与签章位置", "保存为新的报表方案"]),
        ("导出", "报表可以导出为 PDF、Excel 或电子标书格式。导出 PDF 时可选择是否加入书签与页码；导出电子标书时软件会先进行符合性检查，列出需要修正的问题。", None),
    ]),
    ("数据交换", "交换", [
        ("导入招标文件", "投标时可以直接导入招标方提供的电子招标文件，软件自动生成清单与其他项目，并锁定不允许修改的内容，避免误改招标清单。", None),
        ("导入 Excel 清单", "对于只有 Excel 格式的清单，可以使用“导入 Excel”功能，按向导指定编码、名称、单位与工程量所在的列，软件会识别分部行并生成清单结构。",
         ["选择 Excel 文件与工作表", "指定各数据列", "识别分部与清单行", "检查导入结果并确认"]),
        ("与算量软件协同", "软件可以读取常见算量软件导出的工程量文件，按清单编码与项目特征自动对应。工程量发生变化时，再次导入即可更新工程量，已完成的组价保持不变。", None),
    ]),
    ("常见问题", "问题", [
        ("安装与授权", "问：插入加密锁后仍提示未找到授权怎么办？答：请确认加密锁驱动已经安装，并尝试更换 USB 接口；使用网络授权时，请检查授权服务器地址与端口是否可以访问。", None),
        ("计算结果", "问：为什么修改了材料价格，综合单价没有变化？答：请检查该材料是否设置为“不计价”或“甲供”，以及定额是否被锁定；也可以在“工具—全部重算”中强制重算。", None),
        ("报表与打印", "问：报表中的中文显示为方框怎么办？答：请在报表设计器中把字体改为系统已安装的中文字体，或在“选项—报表”中启用字体替换。", None),
    ]),
]

FILLERS = [
    "在实际操作中，建议先确认{topic}的基本设置，再逐项完成后续工作，这样可以减少返工。",
    "完成{topic}的相关操作后，软件会在状态栏中提示处理结果；如有异常，提示信息会以红色显示，双击即可定位到对应位置。",
    "对于规模较大的项目，{topic}的处理可能需要几秒钟时间，处理期间可以继续浏览其他页面，但请不要关闭工程文件。",
    "{topic}中的所有修改都支持撤销与恢复，按 Ctrl+Z 可以撤销上一步操作，按 Ctrl+Y 可以恢复被撤销的操作。",
    "如果多人协同编制同一个项目，请在开始{topic}之前约定分工，并使用“合并工程”功能汇总各自的成果。",
    "软件会记录{topic}的操作日志，在“工具—操作日志”中可以按时间查看每一次修改的内容与操作人员。",
    "为了便于审核，建议在{topic}完成后导出一份中间成果报表，与原始资料逐项核对。",
]

SHORTCUTS = [("Ctrl+N", "新建工程"), ("Ctrl+O", "打开工程"), ("Ctrl+S", "保存工程"), ("F3", "查找清单或定额"),
             ("F5", "全部重算"), ("Ctrl+Enter", "插入清单"), ("Ctrl+Q", "插入定额"), ("Alt+F4", "退出程序")]

ENVIRONMENT = [("操作系统", "64 位桌面操作系统", "64 位桌面操作系统（最新版本）"),
               ("处理器", "双核 2.0 GHz", "四核 3.0 GHz 及以上"),
               ("内存", "4 GB", "16 GB 及以上"),
               ("硬盘", "10 GB 可用空间", "固态硬盘，50 GB 可用空间"),
               ("显示器", "1366 × 768", "1920 × 1080 及以上")]

COST_TABLE = [("1", "分部分项工程费", "Σ清单工程量 × 综合单价", "1,286,540.00"),
              ("2", "措施项目费", "总价措施 + 单价措施", "156,320.00"),
              ("3", "其他项目费", "暂列金额 + 暂估价 + 计日工", "80,000.00"),
              ("4", "规费", "(1+2+3) × 规费费率", "45,691.80"),
              ("5", "税金", "(1+2+3+4) × 税率", "141,185.67"),
              ("6", "工程造价", "1+2+3+4+5", "1,709,737.47")]


def figure_svg(title, kind):
    """A drawn picture of a window of the product (our own simple mock-up)."""
    rows = "".join(
        f'<rect x="150" y="{92 + i * 26}" width="430" height="22" fill="{"#f4f8fc" if i % 2 else "#ffffff"}" stroke="#d0d7e0"/>'
        f'<text x="160" y="{108 + i * 26}" font-family="{FONT}" font-size="12" fill="#334">{kind} {i + 1:02d}</text>'
        f'<rect x="430" y="{97 + i * 26}" width="{40 + (i * 37) % 100}" height="12" fill="#7aa7d9"/>'
        for i in range(8))
    return f'''<svg xmlns="http://www.w3.org/2000/svg" width="600" height="330" viewBox="0 0 600 330">
  <rect width="600" height="330" fill="#eef2f6" stroke="#9aa7b5"/>
  <rect width="600" height="28" fill="#1b6aa5"/>
  <text x="12" y="19" font-family="{FONT}" font-size="13" fill="#fff">《CalvarixV2025》 - {title}</text>
  <rect x="0" y="28" width="600" height="44" fill="#dfe8f2"/>
  {''.join(f'<rect x="{12 + i * 70}" y="36" width="60" height="28" rx="4" fill="#fff" stroke="#b7c4d3"/>' for i in range(8))}
  <rect x="10" y="82" width="130" height="238" fill="#fff" stroke="#c3ccd6"/>
  {''.join(f'<text x="{22 + (i % 3) * 10}" y="{102 + i * 22}" font-family="{FONT}" font-size="11" fill="#445">▸ 节点 {i + 1}</text>' for i in range(9))}
  {rows}
  <rect x="150" y="305" width="430" height="15" fill="#dfe8f2"/>
</svg>
'''


def esc(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def main():
    figdir = os.path.join(HERE, "figures")
    os.makedirs(figdir, exist_ok=True)
    out = []
    out.append('<!DOCTYPE html><html lang="zh-CN"><head><meta charset="utf-8">'
               '<title>《CalvarixV2025》用户手册</title><style>'
               'body{font-family:"Noto Serif CJK SC",serif;font-size:11pt;line-height:1.5}'
               'h1{font-family:"Noto Sans CJK SC",sans-serif;font-size:20pt;color:#1b4f7a;page-break-before:always}'
               'h2{font-family:"Noto Sans CJK SC",sans-serif;font-size:14pt;color:#1b6aa5}'
               'table{border-collapse:collapse;width:100%}td,th{border:1px solid #7f8c99;padding:3pt}'
               'th{background:#dbe7f3}p.note{background:#fff6d8;border-left:4pt solid #e0a800;padding:4pt}'
               'p.caption{text-align:center;font-size:9pt;color:#555}'
               '</style></head><body>')
    # Title page.
    out.append('<p style="text-align:center;margin-top:120pt;font-size:30pt;font-weight:bold;color:#1b4f7a">《CalvarixV2025》</p>')
    out.append('<p style="text-align:center;font-size:24pt">工程造价计价软件</p>')
    out.append('<p style="text-align:center;font-size:28pt;letter-spacing:8pt">用户手册</p>')
    out.append('<p style="text-align:center;margin-top:160pt">文档版本 2025.1　·　适用于软件版本 2025 及以上</p>')
    out.append('<p style="text-align:center">更多资料请访问 <a href="https://calvarix.example.com/docs/">https://calvarix.example.com/docs/</a></p>')
    # Table of contents with internal links.
    out.append('<h1 id="toc">目录</h1>')
    for ci, (chapter, _, sections) in enumerate(CHAPTERS, 1):
        out.append(f'<p style="margin:2pt 0"><a href="#c{ci}"><b>第 {ci} 章　{chapter}</b></a></p>')
        for si, (section, _, _) in enumerate(sections, 1):
            out.append(f'<p style="margin:0 0 0 24pt"><a href="#c{ci}s{si}">{ci}.{si}　{section}</a></p>')
    figure_no = 0
    for ci, (chapter, short, sections) in enumerate(CHAPTERS, 1):
        out.append(f'<h1 id="c{ci}">第 {ci} 章　{chapter}</h1>')
        out.append(f'<p>本章介绍{chapter}的内容。阅读本章前，建议先浏览<a href="#toc">目录</a>，了解各章节之间的关系。</p>')
        for si, (section, text, items) in enumerate(sections, 1):
            topic = section
            out.append(f'<h2 id="c{ci}s{si}">{ci}.{si}　{section}</h2>')
            out.append(f'<p>{esc(text)}</p>')
            for k in range(6):
                out.append(f'<p>{FILLERS[(ci * 3 + si + k) % len(FILLERS)].format(topic=topic)}'
                           f'{FILLERS[(ci + si * 2 + k + 3) % len(FILLERS)].format(topic=short)}</p>')
            if items:
                out.append('<p>主要操作与要点如下：</p><ol>' + "".join(f'<li>{esc(i)}</li>' for i in items) + '</ol>')
            if section == "运行环境":
                out.append('<table><tr><th>项目</th><th>最低配置</th><th>推荐配置</th></tr>' +
                           "".join(f'<tr><td>{a}</td><td>{b}</td><td>{c}</td></tr>' for a, b, c in ENVIRONMENT) + '</table>')
                out.append('<p class="caption">表 2-1　运行环境</p>')
            if section == "功能区与快捷键":
                out.append('<table><tr><th>快捷键</th><th>功能</th></tr>' +
                           "".join(f'<tr><td>{a}</td><td>{b}</td></tr>' for a, b in SHORTCUTS) + '</table>')
                out.append('<p class="caption">表 3-1　常用快捷键</p>')
            if section == "费用汇总表":
                out.append('<table><tr><th>序号</th><th>费用名称</th><th>计算方法</th><th>金额（元）</th></tr>' +
                           "".join(f'<tr><td>{a}</td><td>{b}</td><td>{c}</td><td style="text-align:right">{d}</td></tr>'
                                   for a, b, c, d in COST_TABLE) + '</table>')
                out.append('<p class="caption">表 9-1　费用汇总示例</p>')
            if si % 2 == 1:
                figure_no += 1
                name = f"figure{figure_no:02d}.svg"
                with open(os.path.join(figdir, name), "w", encoding="utf-8") as f:
                    f.write(figure_svg(section, short))
                out.append(f'<p style="text-align:center"><img src="figures/{name}" width="480" height="264" alt="{section}"></p>')
                out.append(f'<p class="caption">图 {ci}-{(si + 1) // 2}　{section}界面示意</p>')
            out.append(f'<p class="note">提示：关于“{section}”的更多说明与视频教程，请访问 '
                       f'<a href="https://calvarix.example.com/docs/{ci}/{si}">在线帮助中心</a>，'
                       f'或返回<a href="#c{ci}">本章开头</a>。</p>')
    out.append('<h1 id="contact">技术支持</h1>')
    out.append('<p>如在使用过程中遇到问题，可以通过以下方式获得帮助：</p><ul>'
               '<li>在线帮助中心：<a href="https://calvarix.example.com/support/">https://calvarix.example.com/support/</a></li>'
               '<li>电子邮件：<a href="mailto:support@calvarix.example.com">support@calvarix.example.com</a></li>'
               '<li>用户手册更新：在启动窗口中点击“更新用户手册”。</li></ul>')
    out.append('</body></html>')
    with open(os.path.join(HERE, "manual.html"), "w", encoding="utf-8") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
