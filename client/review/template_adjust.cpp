/*
 * Turns a template document into anchor rows and, once the operator has placed each anchor on the
 * scanned sheet, rewrites every position in the document through a per-side affine transform.
 * Recalculate parses the text into a cJSON tree and walks the s_Infos elements in order. For each
 * one it takes the rows whose sideObject is that element's position, derives the transform and
 * lets TTemplateWalk rewrite that side's members in place. The top-level members are moved last,
 * with whatever transform the walk still holds. A failed move throws ETemplateMove, which becomes
 * the result's error; the tree is printed back only when every side succeeded.
 */
#include "review/template_adjust.h"

#include "review/template_moves.h"

#include <bubblis.h>
#include <cjson/cJSON.h>

#include <QStringList>

#include <memory>
#include <optional>

namespace tallisk {

namespace {

// cJSON keeps the members in the order of the text; QJsonObject would sort them.
using TJsonTree = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

// Holds null when the text is not valid JSON. Every helper below goes through Member, which turns
// a null root into nullptr, so a failed parse simply finds nothing.
TJsonTree ParseTree(const QString& text) {
    return TJsonTree(cJSON_Parse(text.toUtf8().constData()), &cJSON_Delete);
}

// Gives nullptr for a missing key or for a null or non-object `object`, so lookups can chain
// through absent parents.
cJSON* Member(cJSON* object, const char* key) {
    return cJSON_IsObject(object) ? cJSON_GetObjectItemCaseSensitive(object, key) : nullptr;
}

// Only string members count: a number or null member gives nullopt, so Move leaves such members
// untouched.
std::optional<QString> TextMember(cJSON* object, const char* key) {
    cJSON* item = Member(object, key);
    if (!cJSON_IsString(item)) {
        return std::nullopt;
    }
    return QString::fromUtf8(item->valuestring);
}

// Never adds a member: a key the template lacks stays absent, which is why MoveTitle adds
// title_Image itself.
void SetText(cJSON* object, const char* key, const QString& text) {
    if (Member(object, key) != nullptr) {
        // Replaced in place: the member keeps its position and its name.
        cJSON_ReplaceItemInObjectCaseSensitive(object, key,
                                               cJSON_CreateString(text.toUtf8().constData()));
    }
}

// A number member or a number written as text; nullopt otherwise.
std::optional<int> IntegerMember(cJSON* object, const char* key) {
    // Example: 24 or " 24 " both give 24, but "2.5" written as text gives nullopt because toInt
    // rejects it.
    cJSON* item = Member(object, key);
    if (cJSON_IsNumber(item)) {
        return item->valueint;
    }
    if (cJSON_IsString(item)) {
        bool ok = false;
        const int number = QString::fromUtf8(item->valuestring).trimmed().toInt(&ok);
        if (ok) {
            return number;
        }
    }
    return std::nullopt;
}

// Keeps the member's JSON type: a number stays a number, a text a text.
void SetInteger(cJSON* object, const char* key, int value) {
    // A member that is missing, or is neither number nor text, is left alone.
    cJSON* item = Member(object, key);
    if (cJSON_IsNumber(item)) {
        cJSON_SetNumberValue(item, value);
    } else if (cJSON_IsString(item)) {
        SetText(object, key, QString::number(value));
    }
}

template <typename Visit>
void ForEachElement(cJSON* object, const char* key, Visit visit) {
    cJSON* array = Member(object, key);
    if (!cJSON_IsArray(array)) {
        return;
    }
    cJSON* element = nullptr;
    cJSON_ArrayForEach(element, array) {
        visit(element);
    }
}

// Gives nullptr when the member is no array or the array is empty; TextMember then gives nullopt
// for it.
cJSON* FirstElement(cJSON* object, const char* key) {
    cJSON* array = Member(object, key);
    return cJSON_IsArray(array) ? cJSON_GetArrayItem(array, 0) : nullptr;
}

// A side object whose s_Flag is 1, as a number or as text, is a front side; a missing or other
// flag makes it a back side.
bool IsFrontSide(cJSON* side) {
    if (const std::optional<int> flag = IntegerMember(side, "s_Flag")) {
        return *flag == 1;
    }
    return false;
}

const char* kMissingAnchor = "请调整定位点到正确位置";

// One pass over a document with the transform of the side in work.
class TTemplateWalk {
  public:
    // Holds the callbacks by reference, so they must outlive the walk; inside Recalculate they do.
    explicit TTemplateWalk(const TRecalculateCallbacks& callbacks) : callbacks_(callbacks) {}

    // Set by Recalculate before each MoveSide; after the last side it still holds that side's
    // transform, which MoveTopLevel uses.
    TTransform transform{};

    // A member the template lacks is skipped. A failing move throws out of Recalculate's try block
    // and leaves the tree partly moved but never printed.
    void MoveSide(cJSON* side, TSheetSide sheetSide) {
        ForEachElement(side, "s_Titles", [&](cJSON* title) { MoveTitle(title, sheetSide); });
        Move(side, "loc_Rs", MoveRectListText);
        Move(side, "check_Rs", MoveRectListText);
        Move(side, "page_Code_R", MoveRectText);
        Move(side, "miss_R", MoveRectText);
        Move(side, "breach_R", MoveRectText);
        MoveAdmission(Member(side, "zkz_Info"));
        ForEachElement(side, "sub_Infos", [&](cJSON* group) { MoveObjectiveGroup(group); });
        ForEachElement(side, "subj_Infos", [&](cJSON* group) { MoveSubjectiveGroup(group); });
    }

    // Must follow the side loop; before that, transform is still the zero-initialised value.
    void MoveTopLevel(cJSON* root) {
        Move(root, "h_PName_R1", MoveRectText);
        Move(root, "h_PName_R2", MoveRectText);
        ForEachElement(root, "subj_Optionals", [&](cJSON* optional) { MoveOptional(optional); });
    }

  private:
    template <typename MoveText>
    void Move(cJSON* object, const char* key, MoveText move) {
        if (const std::optional<QString> value = TextMember(object, key)) {
            SetText(object, key, move(QString::fromLatin1(key), *value, transform));
        }
    }

    // The size of a bubble at `point`, moved; nothing when the point or the
    // size cannot be read.
    void MoveBubbleSizeOf(cJSON* object, const char* widthKey, const char* heightKey,
                          const QString& point) {
        // Both members must read as integers; the moved size is written back, keeping each
        // member's JSON type.
        const std::optional<int> width = IntegerMember(object, widthKey);
        const std::optional<int> height = IntegerMember(object, heightKey);
        if (!width || !height) {
            return;
        }
        const std::optional<QSize> size =
            MoveBubbleSize(QString::fromLatin1(widthKey), point, QSize(*width, *height), transform);
        if (size) {
            SetInteger(object, widthKey, size->width());
            SetInteger(object, heightKey, size->height());
        }
    }

    void MoveTitle(cJSON* title, TSheetSide side) {
        Move(title, "title_R", MoveRectText);
        // Read back after the move, so the cut takes the rectangle at its new place on the scanned
        // image.
        const QString moved = TextMember(title, "title_R").value_or(QString());
        if (moved.isEmpty() || !callbacks_.cutTitle) {
            return;
        }
        const std::optional<QRect> rect = ParseRectText(moved);
        // A moved rectangle that cannot be parsed counts as a failed cut, so either way the whole
        // recalculation stops with the title message.
        const QString file = rect ? callbacks_.cutTitle(side, *rect) : QString();
        if (file.isEmpty()) {
            throw ETemplateMove(QStringLiteral("截取标题图像【%1】不成功").arg(moved));
        }
        if (Member(title, "title_Image") != nullptr) {
            SetText(title, "title_Image", file);
        } else {
            cJSON_AddStringToObject(title, "title_Image", file.toUtf8().constData());
        }
    }

    void MoveAdmission(cJSON* admission) {
        if (admission == nullptr) {
            return;
        }
        // The bubble size from the template's first point, before it moves.
        const QString firstPoint = TextMember(FirstElement(admission, "zkz_Ps"), "zkz_item_Ps")
                                       .value_or(QString())
                                       .section(u';', 0, 0);
        Move(admission, "zkz_R", MoveBlockText);
        ForEachElement(admission, "zkz_Ps", [&](cJSON* column) {
            Move(column, "zkz_item_R", MoveRectText);
            Move(column, "zkz_item_Ps", MovePointListText);
        });
        // Uses the point captured before the loop. The size is the moved extent of a bubble at its
        // template position; reading the point now would pass it through the transform twice.
        MoveBubbleSizeOf(admission, "zkz_P_W", "zkz_P_H", firstPoint);
    }

    void MoveCorners(cJSON* extend, const char* cornersKey) {
        ForEachElement(extend, cornersKey, [&](cJSON* corner) {
            Move(corner, "sub_Corner_P", MovePointText);
            Move(corner, "sub_Corner_L_H", MoveRectText);
            Move(corner, "sub_Corner_L_V", MoveRectText);
        });
    }

    void MoveObjectiveGroup(cJSON* group) {
        // Example: sub_Item_Ps "A:100,200;B:140,200" gives "A:100,200" and then the point
        // "100,200". It is read before the items move, for the same reason as in MoveAdmission.
        const QString firstOption = TextMember(FirstElement(group, "sub_Items"), "sub_Item_Ps")
                                        .value_or(QString())
                                        .section(u';', 0, 0)
                                        .section(u':', 1);
        Move(group, "sub_R", MoveRectText);
        ForEachElement(group, "sub_Extend",
                       [&](cJSON* extend) { MoveCorners(extend, "sub_Corners"); });
        ForEachElement(group, "sub_Items", [&](cJSON* item) {
            Move(item, "sub_Item_R", MoveRectText);
            Move(item, "sub_Item_Ps", MoveOptionListText);
        });
        MoveBubbleSizeOf(group, "sub_P_W", "sub_P_H", firstOption);
    }

    void MoveSubjectiveGroup(cJSON* group) {
        Move(group, "subj_R", MoveRectText);
        ForEachElement(group, "subj_Items", [&](cJSON* item) {
            ForEachElement(item, "subj_Item_Rs",
                           [&](cJSON* part) { Move(part, "subj_Item_R", MoveRectText); });
        });
    }

    void MoveOptional(cJSON* optional) {
        const QString firstPoint =
            TextMember(FirstElement(optional, "subj_GItems"), "subj_GItem_P").value_or(QString());
        ForEachElement(optional, "subj_GItems", [&](cJSON* item) {
            Move(item, "subj_GItem_Num_R", MoveRectText);
            Move(item, "subj_GItem_P", MovePointText);
        });
        MoveBubbleSizeOf(optional, "subj_P_W", "subj_P_H", firstPoint);
        ForEachElement(optional, "subj_Extend",
                       [&](cJSON* extend) { MoveCorners(extend, "subj_Corners"); });
    }

    const TRecalculateCallbacks& callbacks_;
};

// Only reached through SideTransform, after CheckAnchorCount has limited the count to 3 through 9.
BubblisAnchorSet AnchorSetOf(const QList<QRect>& rects) {
    BubblisAnchorSet set{};
    set.count = static_cast<std::int32_t>(rects.size());
    for (qsizetype i = 0; i < rects.size(); ++i) {
        set.widths[i] = rects[i].width();
        set.heights[i] = rects[i].height();
        set.corners[i][0] = rects[i].x();
        set.corners[i][1] = rects[i].y();
    }
    return set;
}

QRect RectOrRaise(const QString& key, const QString& text) {
    const std::optional<QRect> rect = ParseRectText(text);
    if (!rect) {
        throw ETemplateMove(QStringLiteral("计算【%1】【%2】不成功,数据格式异常").arg(key, text));
    }
    return *rect;
}

// The answer library takes at most ten anchors and needs three.
void CheckAnchorCount(qsizetype count) {
    // Example: a side with two rows stops here, and so does a side that no row names by
    // sideObject.
    if (count < 3) {
        throw ETemplateMove(QStringLiteral("单面图像定位点数量小于3个，操作中止！"));
    }
    if (count > 9) {
        throw ETemplateMove(QStringLiteral("单面图像定位点数量大于9个，操作中止！"));
    }
}

// The transform carrying the side's template anchors onto the placed ones.
TTransform SideTransform(const QList<const TAnchorRow*>& anchors) {
    QList<QRect> drawn;
    QList<QRect> placed;
    // Template and placed rectangles are paired by row order within the side.
    for (const TAnchorRow* anchor : anchors) {
        drawn.append(RectOrRaise(QStringLiteral("loc_Rs"), anchor->templateRect));
        placed.append(RectOrRaise(QStringLiteral("调整后"), anchor->placedRect));
    }
    TTransform transform{};
    // The library signals a transform it cannot compute by returning 0.
    if (MaskPoisition(AnchorSetOf(drawn), AnchorSetOf(placed), transform.data()) == 0) {
        throw ETemplateMove(QStringLiteral("调用MaskPoisition不成功"));
    }
    return transform;
}

}  // namespace

QList<TAnchorRow> AnchorRows(const QString& templateText) {
    const TJsonTree root = ParseTree(templateText);
    QList<TAnchorRow> front;
    QList<TAnchorRow> back;
    // Counts every s_Infos element, including elements without anchors, so it matches the position
    // Recalculate counts over the same array.
    int sideObject = 0;
    ForEachElement(root.get(), "s_Infos", [&](cJSON* side) {
        const bool isFront = IsFrontSide(side);
        const QString anchors = TextMember(side, "loc_Rs").value_or(QString());
        int index = 0;
        // Example: loc_Rs "10,10&20,20;500,10&20,20;" gives rows with index 1 and 2, because the
        // trailing separator adds no row; index restarts at 1 for each side object.
        for (const QString& rect : anchors.split(u';', Qt::SkipEmptyParts)) {
            TAnchorRow row;
            row.side = isFront ? TSheetSide::Front : TSheetSide::Back;
            row.index = ++index;
            row.templateRect = rect.trimmed();
            row.sideObject = sideObject;
            (isFront ? front : back).append(row);
        }
        ++sideObject;
    });
    // Example: s_Infos holding a back side and then a front side yields the front rows (sideObject
    // 1) before the back rows (sideObject 0).
    return front + back;
}

TRecalculateResult Recalculate(const QString& templateText, const QList<TAnchorRow>& rows,
                               const TRecalculateCallbacks& callbacks) {
    TRecalculateResult result;
    // Checked before parsing, so missingRow indexes `rows` as passed and no callback runs while
    // any row is unplaced.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows[i].placedRect.trimmed().isEmpty()) {
            result.missingRow = static_cast<int>(i);
            result.error = QString::fromUtf8(kMissingAnchor);
            return result;
        }
    }
    const TJsonTree root = ParseTree(templateText);
    cJSON* sides = Member(root.get(), "s_Infos");
    // An unparsable text also ends here, because Member gives nullptr for a null root.
    if (!cJSON_IsArray(sides) || cJSON_GetArraySize(sides) == 0) {
        result.error = QStringLiteral("模板数据异常，没有图像面信息！");
        return result;
    }
    try {
        TTemplateWalk walk(callbacks);
        int sideObject = 0;
        cJSON* side = nullptr;
        cJSON_ArrayForEach(side, sides) {
            const bool isFront = IsFrontSide(side);
            QList<const TAnchorRow*> anchors;
            // Rows are matched by sideObject rather than side, so two front side objects each get
            // only their own anchors.
            for (const TAnchorRow& row : rows) {
                if (row.sideObject == sideObject) {
                    anchors.append(&row);
                }
            }
            CheckAnchorCount(anchors.size());
            if (callbacks.progress) {
                callbacks.progress(isFront ? QStringLiteral("正在重新计算正面图像位置....")
                                           : QStringLiteral("正在重新计算反面图像位置...."));
            }
            walk.transform = SideTransform(anchors);
            walk.MoveSide(side, isFront ? TSheetSide::Front : TSheetSide::Back);
            ++sideObject;
        }
        walk.MoveTopLevel(root.get());
    } catch (const ETemplateMove& error) {
        result.error = error.Message();
        return result;
    }
    // cJSON_Print writes the members in tree order, so the template's key order survives; the
    // buffer is released with cJSON_free.
    const std::unique_ptr<char, decltype(&cJSON_free)> printed(cJSON_Print(root.get()),
                                                               &cJSON_free);
    if (!printed) {
        result.error = QStringLiteral("模板数据异常，没有图像面信息！");
        return result;
    }
    result.document = QString::fromUtf8(printed.get());
    result.ok = true;
    return result;
}

}  // namespace tallisk
