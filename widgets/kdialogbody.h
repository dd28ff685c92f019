#pragma once

class QWidget;
class KLiteShadowBorder;

// Paints the white body of one of the add-on's frameless dialogs. Where the host draws no
// shadow around it (no compositing manager), a thin line marks its edge: white on the
// white page beneath, the dialog would have none.
void paintDialogBody(QWidget* dialog, const KLiteShadowBorder* shadow);
