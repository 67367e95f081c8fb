#!/usr/bin/python3
"""Drives the workstation program the way an operator does, through the
accessibility bus: signs in, scans the demo stack, waits until every sheet
is recognised and uploaded, and looks at every page (screenshots)."""
import argparse
import sqlite3
import subprocess
import sys
import time

import pyatspi


def log(text):
    print(text, flush=True)


def wait(what, test, timeout=120.0, step=0.2):
    deadline = time.time() + timeout
    while time.time() < deadline:
        try:
            value = test()
        except Exception:  # the tree changes under our feet
            value = None
        if value:
            return value
        time.sleep(step)
    raise SystemExit("timed out waiting for " + what)


def application(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == name:
            return app
    return None


def find(node, role, name=None, prefix=None):
    """The first node below `node` (breadth first) of `role` whose accessible
    name is `name` (or starts with `prefix`)."""
    queue = [node]
    while queue:
        current = queue.pop(0)
        if current is None:
            continue
        if current.getRoleName() == role and (
            (name is not None and current.name == name)
            or (prefix is not None and current.name.startswith(prefix))
            or (name is None and prefix is None)
        ):
            return current
        queue.extend(current.getChildAtIndex(i) for i in range(current.childCount))
    return None


def find_all(node, role):
    found, queue = [], [node]
    while queue:
        current = queue.pop(0)
        if current is None:
            continue
        if current.getRoleName() == role:
            found.append(current)
        queue.extend(current.getChildAtIndex(i) for i in range(current.childCount))
    return found


def showing(node):
    return node is not None and node.getState().contains(pyatspi.STATE_SHOWING)


def enabled(node):
    return node is not None and node.getState().contains(pyatspi.STATE_ENABLED)


def click(node):
    node.queryAction().doAction(0)


def type_into(node, text):
    node.queryEditableText().setTextContents(text)


def screenshot(folder, name):
    if folder:
        subprocess.run(["import", "-window", "root", f"{folder}/{name}.png"], check=False)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sheets", type=int, required=True)
    parser.add_argument("--shots", default="")
    parser.add_argument("--db", required=True)
    args = parser.parse_args()

    app = wait("the program on the accessibility bus", lambda: application("tallisk"), 60)
    login = wait("the sign-in window", lambda: find(app, "dialog", "系统登录"))
    screenshot(args.shots, "01-sign-in-empty")
    user = wait("the user field", lambda: find(login, "text", "用户名"))
    password = wait("the password field", lambda: find(login, "password text", "密  码"))
    type_into(user, "demo")
    type_into(password, "wrong")
    click(find(login, "push button", "登录"))
    info = wait("the refusal", lambda: (lambda n: n if n and n.name.startswith("登录失败") else None)(
        find(login, "label", prefix="登录")))
    log("refused as expected: " + info.name)
    screenshot(args.shots, "02-sign-in-refused")
    type_into(password, "demo123")
    click(find(login, "push button", "登录"))

    main_window = wait("the main window", lambda: find(app, "frame", "扫描客户端"), 60)
    # The start-up is quick: the waiting panel may be gone before it is seen.
    try:
        wait("the waiting panel", lambda: find(main_window, "label", "等待"), 3, 0.02)
        screenshot(args.shots, "03-waiting-panel")
    except SystemExit:
        log("the start-up was over before its waiting panel was seen")
    begin = wait("the scan button", lambda: find(main_window, "push button", "开始扫描..."))
    # The start-up sequence shows its waiting panel; then the exam list
    # arrives and the paper chosen last (the demo config names the demo
    # stack's) is chosen again.
    wait("the end of the start-up", lambda: find(main_window, "label", "等待") is None
         and enabled(begin), 90)
    paper = wait("the demo paper chosen", lambda: next(
        (c for c in find_all(main_window, "combo box") if c.name.endswith("答题卡")), None), 30)
    log("paper: " + paper.name)
    time.sleep(1.0)
    screenshot(args.shots, "04-scan-page-ready")

    click(begin)
    try:
        wait("the scan under way", lambda: enabled(find(main_window, "push button", "停止扫描")),
             10, 0.02)
        screenshot(args.shots, "05-scanning")
    except SystemExit:
        log("the scan was over before it was seen under way")
    wait("the scan to finish", lambda: enabled(begin)
         and find(main_window, "push button", "停止扫描") is not None
         and not enabled(find(main_window, "push button", "停止扫描")), 300)
    log("scan finished")
    def count(sql):
        with sqlite3.connect(f"file:{args.db}?mode=ro", uri=True) as db:
            return db.execute(sql).fetchone()[0]
    # Done when every sheet has its row and none waits: uploaded, or held
    # for the operator's review.
    wait(f"{args.sheets} sheets recognised and uploaded or held",
         lambda: count("select count(*) from tScanPaperData") == args.sheets
         and count("select count(*) from tScanPaperData where PaperState like '101-%' "
                   "or PaperState like '201-%'") == 0, 600)
    uploaded = count("select count(*) from tScanPaperData where UplResult = 1")
    log(f"{uploaded} of {args.sheets} sheets uploaded, the others held for review")
    if uploaded == 0:
        raise SystemExit("no sheet reached the platform")
    refresh = find(main_window, "push button", "刷新异常试卷")
    click(refresh)
    time.sleep(1.0)
    screenshot(args.shots, "06-scan-page-after-scan")

    for page, shot in (("扫描记录", "07-records"), ("系统设置", "08-settings"),
                       ("扫描仪", "09-scanner"), ("扫描试卷", "10-scan-page")):
        button = wait("the toolbar button " + page, lambda: find(main_window, "push button", page))
        click(button)
        time.sleep(0.8)
        screenshot(args.shots, shot)
    log("looked at every page")
    return 0


def dump(node, depth=0, limit=6):
    if node is None or depth > limit:
        return
    try:
        print("  " * depth + f"{node.getRoleName()} '{node.name}'" +
              ("" if enabled(node) else " (disabled)"), file=sys.stderr)
        for i in range(node.childCount):
            dump(node.getChildAtIndex(i), depth + 1, limit)
    except Exception:
        pass


if __name__ == "__main__":
    try:
        sys.exit(main())
    except SystemExit as stop:
        if stop.code not in (0, None):
            print(stop.code, file=sys.stderr)
            app = application("tallisk")
            dump(app, 0, 12)
            raise
