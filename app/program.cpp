// SPDX-License-Identifier: Apache-2.0
#include "app/program.h"

#include "candidate/identification.h"
#include "common/cp866.h"
#include "common/exit_status.h"
#include "config/configuration.h"
#include "library/task_selection.h"
#include "memory/paragraph_allocator.h"
#include "platform/classroom.h"
#include "platform/console.h"
#include "platform/graphics_kernel.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/time_services.h"
#include "present/task_screen.h"
#include "report/results_report.h"
#include "state/station_status.h"
#include "state/test_parameters.h"
#include "state/test_state.h"

namespace kv::program {

using namespace kv::literals;

namespace {

constexpr std::int16_t kExitDone = common::kExitDone;
constexpr std::int16_t kExitAbandoned = common::kExitAbandoned;
constexpr std::int16_t kExitNoConfiguration = common::kExitConfigurationFault;

// The test runs (0), its total time was used up (1), it was abandoned (-1).
constexpr std::int16_t kTestRunning = 0;
constexpr std::int16_t kTestTimeUp = 1;
constexpr std::int16_t kTestAbandoned = -1;

// Ends with a blank and a newline, so an empty line follows it.
constexpr auto kBanner = "Квалитор - система тестирования. Разработка: команда Kvalitor \n"_cp866;

constexpr auto kHelpText =
    "\nКраткая справка:\n\nДля запуска \"Квалитор\" должен найти в текущей директории файл "
    "конфигурации:\nKVALCONF, содержащий значения переменных в виде строк ASCII, например:\n\n"
    "\tLibName\t\tC:\\KVAL\\KVAL_LIB.TSK\n\nчто в данном случае определяет путь к используемой "
    "библиотеке задач, вопросы\nиз которой и будут предлагаться. Библиотеку можно создать при "
    "помощи редактора\nKVALEDIT.EXE"_cp866;

constexpr auto kNoAnswerSheet =
    "Недостаточно памяти для бланка ответов: нужно %u байт, свободно %lu байт.\n"_cp866;

constexpr auto kTimeUp = "За %d секунд, отпущенных на %d задач, Вы успели решить только %d\n"_cp866;

// One candidate's test: selection, the tasks while time lasts, and the
// report. The exit code when the run ends here, or -1 to go on with the
// next candidate.
std::int16_t RunTest() {
  Score = 0;
  TestSeconds = 0;
  std::int16_t status = kTestRunning;
  std::int16_t task_index = 0;
  PickTasks(0);
  while (task_index < ManyTask && status == kTestRunning) {
    if (TestSeconds >= TotalTime) {
      platform::RestoreCrtMode();
      // The last task presented ended on its time limit: it is not counted.
      platform::Print(kTimeUp.data(), static_cast<int>(TotalTime), static_cast<int>(ManyTask),
                      task_index - 1);
      status = kTestTimeUp;
      continue;
    }
    const FarBlock record = LoadTask(task_index);
    if (!IsNoBlock(record)) {
      Phase = StationPhase::kTesting;
      CurrentTask = task_index;
      status = PresentTask(record, task_index);
      ReleaseBlock(record);
      ++task_index;
    } else if (AllocationFailureDialog(task_index) != 0) {
      status = kTestAbandoned;
    }
  }
  if (status == kTestAbandoned) return kExitAbandoned;
  Phase = StationPhase::kResults;
  ShownMark = MarkDigit(Score);
  if (ReportResults(task_index) == 0) return -1;
  return status == kTestTimeUp ? kExitAbandoned : kExitDone;
}

}  // namespace

std::int16_t KvalitorMain(std::int16_t argc, char** argv) {
  // The kernel's work buffer comes from our own allocator from the start.
  InstallKernelMemoryHooks();

  platform::ClearScreen();
  platform::PutLine(kBanner);
  if (LoadConfiguration(argc, argv) != 0) {
    platform::PutLine(kHelpText);
    return kExitNoConfiguration;
  }

  const std::uint32_t sheet_bytes =
      std::uint32_t{kTaskResultBytes} * static_cast<std::uint16_t>(ManyTask);
  AnswerSheet = AllocParagraphs(sheet_bytes);
  if (IsNoBlock(AnswerSheet)) {
    platform::Print(kNoAnswerSheet.data(), static_cast<unsigned>(sheet_bytes),
                    static_cast<unsigned long>(FreeParagraphs) * 16UL);
    return kExitAbandoned;
  }

  const std::int16_t driver = platform::RegisterLinkedDriver();
  if (driver < 0) {
    platform::Print("Graphics error: %s\n", platform::GraphErrorMessage(driver));
    platform::Print("Press any key to halt:");
    platform::ReadKey();
    platform::ExitProcess(kExitAbandoned);
  }

  platform::SeedRandom(platform::CalendarSeconds());

  for (bool first = true;; first = false) {
    // A private classroom: the last candidate's table leaves the screen.
    if (!first && platform::PrivateClassroom()) platform::ClearScreen();
    Phase = StationPhase::kIdentifying;
    CurrentTask = -1;
    ShownMark = 0;
    if (IdentifyCandidate() != 0) return kExitDone;
    const std::int16_t exit_code = RunTest();
    if (exit_code >= 0) return exit_code;
  }
}

}  // namespace kv::program
