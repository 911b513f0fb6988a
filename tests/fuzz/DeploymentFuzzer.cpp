// The deployment file: hosts, port, links, promotion lines and signing keys over the defaults.
#include "FuzzSupport.h"
#include "platform/Exceptions.h"
#include "shell/DeploymentConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString file = FuzzScratchPath(QStringLiteral("deployment.xml"));
    WriteFuzzFile(file, FuzzInput(data, size));
    try {
        const TDeploymentConfig config = LoadDeploymentConfig(file);
        FuzzCheck(config.Port != 0, "a port is never 0");
        (void)config.Link(QStringLiteral("website"));
    } catch (const Exception& error) {
        FuzzCheck(error.Message().contains(file), "a deployment error names the file");
    }
    return 0;
}
