// SPDX-License-Identifier: Apache-2.0
#include "config/config_parameters.h"

#include <string_view>

#include "common/cp866.h"
#include "library/task_library.h"
#include "state/test_parameters.h"

namespace kv::program {

using namespace kv::literals;

namespace {

// Ties each configuration key to the live field it fills, together with its limits, default and
// texts, and turns symbolic limits into numbers. The rows are constants, but their pointers lead
// to mutable state, so a limit such as 12 twentieths of ManyTask is worked out only when
// BoundValue is called. That makes row order part of the logic: a reader must store one row's
// value before asking for the bounds of the next. RowsAreSound walks the same order while
// compiling and stops the build when a row leans on a value not yet settled.
constexpr ConfigParameter kRows[] = {
    {.Key = "Libname",
     .WrittenKey = "LibName",
     .Kind = ParameterKind::Path,
     .Path = LibName,
     .Required = true,
     .Description = "\n(путь к файлу библиотеки задач"_cp866,
     .Comment = "Файл библиотеки задач; без него станция не запускается.\n"
                "Библиотеку делает команда: kvaltool build tasks.toml -o kval_lib.tsk",
     .Example = "kval_lib.tsk"},
    {.Key = "ManyTask",
     .WrittenKey = "ManyTask",
     .Maximum = {Measure::LibraryTaskCount, 20},
     .Default = {Measure::LibraryTaskCount, 20},
     .Number = &ManyTask,
     .TooLarge = "Число задач в библиотеке меньше требуемого !"_cp866,
     .Description = "\n(количество задач за сеанс"_cp866,
     .Comment = "Число задач за сеанс: от {min} до числа задач в библиотеке\n"
                "(по умолчанию - все задачи библиотеки).",
     .Example = "3"},
    {.Key = "Mark3",
     .WrittenKey = "Mark3",
     .Maximum = {Measure::ManyTask, 20},
     .Default = {Measure::ManyTask, 12},
     .Number = &MarkThreshold[0],
     .TooLarge = "Даже решив все задачи нельзя получить отметку \"3\""_cp866,
     .Description = "\n(определяющем уровень отметки \"3\""_cp866,
     .Comment = "Число верных ответов для отметок 3, 4 и 5: от {min} до ManyTask\n"
                "(по умолчанию 12, 15 и 18 двадцатых от ManyTask).",
     .Example = "1"},
    {.Key = "Mark4",
     .WrittenKey = "Mark4",
     .Maximum = {Measure::ManyTask, 20},
     .Default = {Measure::ManyTask, 15},
     .Number = &MarkThreshold[1],
     .TooLarge = "Даже решив все задачи нельзя получить отметку \"4\""_cp866,
     .Description = "\n(определяющем уровень отметки \"4\""_cp866,
     .Example = "2"},
    {.Key = "Mark5",
     .WrittenKey = "Mark5",
     .Maximum = {Measure::ManyTask, 20},
     .Default = {Measure::ManyTask, 18},
     .Number = &MarkThreshold[2],
     .TooLarge = "Даже решив все задачи нельзя получить отметку \"5\""_cp866,
     .Description = "\n(определяющем уровень отметки \"5\""_cp866,
     .Example = "3"},
    {.Key = "TotalTime",
     .WrittenKey = "TotalTime",
     .Maximum = {Measure::Fixed, 32400},
     .Default = {Measure::Fixed, 32400},
     .Number = &TotalTime,
     .Seconds = true,
     .TooLarge = "Переполнение счетчика времени (9 часов) !"_cp866,
     .Description = "\n(время на решение всех задач"_cp866,
     .Comment = "Время на все задачи в секундах: от {min} до {max} (по умолчанию {default}, 9 "
                "часов).",
     .Example = "600"},
    {.Key = "TaskTime",
     .WrittenKey = "TaskTime",
     .Maximum = {Measure::TotalTime, 20},
     .Default = {Measure::TotalTime, 20},
     .Number = &TaskTime,
     .Seconds = true,
     .TooLarge = "На одну задачу отведено времени больше чем на все задание!"_cp866,
     .Description = "\n(время решения каждой задачи"_cp866,
     .Comment = "Время на одну задачу в секундах: от {min} до TotalTime (по умолчанию TotalTime).",
     .Example = "120"},
    {.Key = "ShowTime",
     .WrittenKey = "ShowTime",
     .Maximum = {Measure::Fixed, 32400},
     .Default = {Measure::Fixed, 32400},
     .Number = &ShowTime,
     .Seconds = true,
     .TooLarge = "Переполнение счетчика времени (9 часов) !"_cp866,
     .Description = "\n(начало отсчета оставшегося времени"_cp866,
     .Comment = "За сколько секунд до конца задачи показать полосу оставшегося времени:\n"
                "от {min} до {max} (по умолчанию {default}).",
     .Example = "20"},
    {.Key = "Persons",
     .WrittenKey = "Persons",
     .Kind = ParameterKind::Path,
     .Path = Persons,
     .Description = "\n(файл-список опрашиваемых"_cp866,
     .Comment = "Список испытуемых (номер, точка, табуляция, фамилия; по умолчанию нет).\n"
                "Новые испытуемые дописываются в него; список делает kvaltool persons import.",
     .Example = "students.nam"},
    {.Key = "Output",
     .WrittenKey = "Output",
     .Kind = ParameterKind::Path,
     .Path = Output,
     .PathDefault = "kvaler.res",
     .DefaultNotice = "По умолчанию: вывод в файл %s\n"_cp866,
     .Description = "\n(имя файла или устройства для вывода результатов"_cp866,
     .Comment = "Файл результатов или устройство (PRN - принтер; по умолчанию {default}).",
     .Example = "kvaler.res"},
    {.Key = "Show-Yes",
     .WrittenKey = "Show-Yes",
     .Maximum = {Measure::Fixed, 2},
     .Default = {Measure::Fixed, 2},
     .Number = &ShowVerdict,
     .StoredLess = 1,
     .TooLarge = "Параметр Show-Yes может принимать лишь 2 значения:\n\t1 - выключить "
                 "сообщение\n\t2 - включить"_cp866,
     .Description = "\n(показ сообщения о правильности"_cp866,
     .Comment = "Сообщать ли о правильности ответа: {min} - нет, {max} - да (по умолчанию "
                "{default}).",
     .Example = "2"},
};

// What the reader relies on: the first row alone is required, and it names
// the library, which the reader opens behind it; every number has a field,
// and each bound reads a value settled above it (the library's count once
// the first row has opened it, ManyTask and TotalTime once their rows are
// read); a path's default comes with its notice; a comment names a bound by
// {max} or {default} only when the bound is fixed.
constexpr bool RowsAreSound() {
  // These flags replay the reader's progress: each turns true once the rows passed so far would
  // have given that measure a value.
  bool library_open = false;
  bool many_task = false;
  bool total_time = false;
  // Captures by reference, so a bound is judged by the flags as they stand at the row being
  // checked.
  const auto settled = [&](const Bound& bound) {
    switch (bound.Of) {
      case Measure::Fixed:
        return bound.Amount >= 0;
      case Measure::LibraryTaskCount:
        // At most 20 twentieths keeps a relative bound from exceeding its measure.
        return library_open && bound.Amount >= 0 && bound.Amount <= 20;
      case Measure::ManyTask:
        return many_task && bound.Amount >= 0 && bound.Amount <= 20;
      case Measure::TotalTime:
        return total_time && bound.Amount >= 0 && bound.Amount <= 20;
    }
    return false;
  };
  constexpr auto npos = std::string_view::npos;
  for (const ConfigParameter& row : kRows) {
    const bool first = &row == &kRows[0];
    // Both tests must agree with the position: a second required row, an optional first row, or
    // LibName anywhere but on top fails the check.
    if (row.Required != first || (row.Path == LibName) != first) return false;
    bool fixed_max = false;
    bool fixed_default = false;
    if (row.Kind == ParameterKind::Number) {
      // Both bounds are judged before this row's own flag is set below, so TotalTime cannot be
      // limited by itself.
      if (row.Number == nullptr || !settled(row.Maximum) || !settled(row.Default)) return false;
      fixed_max = row.Maximum.Of == Measure::Fixed;
      fixed_default = row.Default.Of == Measure::Fixed;
    } else {
      if (row.Path == nullptr) return false;
      // Both sides are true for a path without a default, such as Persons, and both false for
      // Output; a default without a notice, or a notice without a default, makes them differ.
      if ((row.PathDefault == nullptr) != row.DefaultNotice.empty()) return false;
      fixed_default = row.PathDefault != nullptr;
    }
    if (!fixed_max && row.Comment.find("{max}") != npos) return false;
    if (!fixed_default && row.Comment.find("{default}") != npos) return false;
    // Set only after the row's checks, so the first row is judged with nothing settled, while
    // ManyTask, the second, may already use the library's count.
    library_open = true;
    // Compares addresses, not keys, because the row that writes the field is what settles the
    // measure. The flag then stays set, so Mark5 still finds ManyTask settled three rows back.
    many_task = many_task || row.Number == &ManyTask;
    total_time = total_time || row.Number == &TotalTime;
  }
  return true;
}
static_assert(RowsAreSound());

}  // namespace

// The table has static storage, so the span stays valid for the whole run.
std::span<const ConfigParameter> ConfigParameterRows() {
  return kRows;
}

// A fixed bound returns at once; the others pick the current value of their measure and scale it.
// With ManyTask at 10, the defaults of Mark3, Mark4 and Mark5 come to 120/20 = 6, 150/20 = 7 and
// 180/20 = 9.
std::int16_t BoundValue(const Bound& bound) {
  // Needs 32 bits because the product comes before the division: TotalTime at 32400 times 20 is
  // 648000, far over the 16-bit maximum of 32767.
  std::int32_t measure = 0;
  switch (bound.Of) {
    case Measure::Fixed:
      return bound.Amount;
    case Measure::LibraryTaskCount:
      measure = LibraryTaskCount;
      break;
    case Measure::ManyTask:
      measure = ManyTask;
      break;
    case Measure::TotalTime:
      measure = TotalTime;
      break;
  }
  // Multiplying first keeps the precision: in integers 10 / 20 * 15 gives 0, while 10 * 15 / 20
  // gives 7.
  return static_cast<std::int16_t>(measure * bound.Amount / 20);
}

}  // namespace kv::program
