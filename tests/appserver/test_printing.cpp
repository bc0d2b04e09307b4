// Printing a report's PDF through a private CUPS scheduler: the document reaches the queue unchanged,
// on the named printer or the default one, and every way it cannot be printed is told in words.
#include "CupsScheduler.h"
#include "Printer.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace appsrv;
using namespace appsrv_test;

namespace {

class Printing : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping keeps machines without the CUPS daemon or filter from failing the whole suite.
        if (!TCupsScheduler::Available())
            GTEST_SKIP() << kCupsd << " or " << kPassThroughFilter
                         << " is not installed (cups-daemon, cups-core-drivers): no printing tests";
    }
    TempDir dir;
};

TEST_F(Printing, ThePdfReachesTheNamedPrinterOrTheDefaultOneUnchanged) {
    // Each queue is {name, accepts jobs, is default}. "store" is the default here, going by the
    // refusal cases below.
    TCupsScheduler cups({{"office", true, false}, {"store", true, true}});
    ASSERT_TRUE(cups.Up()) << cups.Log();
    struct Case {
        const char* Named;
        const char* Queue;
    };
    // An empty printer name must fall through to the default queue, "store".
    const Case cases[] = {{"office", "office"}, {"", "store"}};
    // Job ids from one scheduler must increase from print to print.
    int64_t lastJob = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Queue);
        const std::string pdf =
            WriteSmallPdf(dir.File(std::string(c.Queue) + ".pdf"), "生产入库 " + std::string(c.Queue));
        const std::string sent = Slurp(pdf);
        // Requires a PDF of some size, so the byte comparison below is meaningful.
        ASSERT_GT(sent.size(), 100u);
        const PrintedJob job = TCupsPrinter({c.Named}).PrintPdf(pdf, "KTVR08 test");
        EXPECT_EQ(job.Queue, c.Queue);
        EXPECT_GT(job.JobId, lastJob);
        lastJob = job.JobId;
        // Reads what the queue received, expecting the sent size. It is empty when nothing
        // arrived, and the assertion then shows the scheduler log.
        const auto printed = cups.Printed(c.Queue, sent.size());
        ASSERT_TRUE(printed) << cups.Log();
        EXPECT_EQ(*printed, sent);
    }
}

TEST_F(Printing, WhatCannotBePrintedIsToldInWords) {
    const std::string pdf = WriteSmallPdf(dir.File("r.pdf"), "x");
    struct Case {
        const char* Name;
        std::vector<CupsQueue> Queues;
        std::string Printer, File, Reason;
    };
    const std::vector<Case> cases = {
        {"no printer named and no default", {{"office", true, false}}, "", pdf, "系统也没有默认打印机"},
        {"no such printer", {{"office", true, true}}, "cellar", pdf, "打印机 \"cellar\" 不存在"},
        {"a printer refusing jobs",
         {{"office", false, true}},
         "office",
         pdf,
         "打印机 \"office\" 拒绝了打印作业"},
        {"no such file", {{"office", true, true}}, "office", dir.File("none.pdf"), "无法读取要打印的文件"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh scheduler per case, so one case's queues never carry into the next.
        TCupsScheduler cups(c.Queues);
        ASSERT_TRUE(cups.Up()) << cups.Log();
        try {
            TCupsPrinter({c.Printer}).PrintPdf(c.File, "KTVR08 test");
            // Reaching this line means PrintPdf returned normally. Only EPrintError is caught, so
            // any other exception also fails the test.
            ADD_FAILURE() << "printed";
        } catch (const EPrintError& e) {
            EXPECT_NE(std::string(e.what()).find(c.Reason), std::string::npos) << e.what();
        }
    }
}

TEST_F(Printing, ASchedulerThatIsNotThereIsTold) {
    ::setenv("CUPS_SERVER", dir.File("no-cups.sock").c_str(), 1);
    // CUPS_SERVER now names a socket that does not exist. Passing null makes the library drop its
    // cached server and take the default again, which reads that variable.
    cupsSetServer(nullptr);
    try {
        TCupsPrinter({"office", 2000}).PrintPdf(WriteSmallPdf(dir.File("r.pdf"), "x"), "KTVR08 test");
        ADD_FAILURE() << "printed";
    } catch (const EPrintError& e) {
        EXPECT_NE(std::string(e.what()).find("无法连接打印服务"), std::string::npos) << e.what();
    }
    ::unsetenv("CUPS_SERVER");
    // Undoes the override and resets the library again, so later tests reach their own scheduler.
    cupsSetServer(nullptr);
}

} // namespace
