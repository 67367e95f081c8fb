// The look of every window: "默认" is the Fusion style with the
// application's own palette, "随操作系统" the platform's style.
#pragma once

namespace tallisk::ui {

void ApplyUiStyle(bool defaultLook);

}  // namespace tallisk::ui
