"""The package installed by cmake --install imports on its own."""
import os
import subprocess
import sys

import pytest

BUILD = os.environ.get("LORVANE_BUILD_DIR")
SITE = os.environ.get("LORVANE_PYTHON_INSTALL_DIR")


@pytest.mark.skipif(not BUILD or not SITE, reason="run by ctest, which names the build tree")
def test_installed_package_imports_and_works(tmp_path):
    subprocess.run(["cmake", "--install", BUILD, "--prefix", str(tmp_path), "--component", "python"], check=True,
                   stdout=subprocess.DEVNULL)
    site = tmp_path / SITE
    assert (site / "lorvane" / "__init__.py").is_file()
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    env["PYTHONPATH"] = str(site)
    out = subprocess.run([sys.executable, "-c", "import lorvane; print(lorvane.__version__); "
                          "print(lorvane.__file__); print(lorvane.create('md_report')._type_name())"],
                         env=env, check=True, capture_output=True, text=True, cwd=tmp_path).stdout.split()
    assert out[0].count(".") == 2
    assert out[1].startswith(str(site))
    assert out[2] == "md_report"
