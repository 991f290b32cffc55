// A whole-number field with an up-down control beside it, as every dialog
// with such a field has it: each press steps the number the field holds at
// that moment, typed or not, by one within the field's limits.
#pragma once

class QLineEdit;
class QWidget;

namespace widgets {

// The field (id editId) showing value and its up-down control (id
// spinId), laid out in row, which the caller places; the field is returned.
// A field that holds no number steps from 0.
QLineEdit* EditWithSpin(int editId, int spinId, int lower, int upper, unsigned value, QWidget*& row);

}  // namespace widgets
