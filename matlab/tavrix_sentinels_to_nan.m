% Copyright The Tavrix developers. SPDX-License-Identifier: MIT

function volatility = tavrix_sentinels_to_nan(volatility, varargin)
%tavrix_sentinels_to_nan  An inversion's result with its failure sentinels replaced by NaN.
%   v = tavrix_sentinels_to_nan(volatility)
%   v = tavrix_sentinels_to_nan(volatility, 'intrinsic', true)
%
%   ImpliedBlackVolatility, ImpliedBlackScholesMertonVolatility (in premium
%   terms) and tav_rix return -DBL_MAX (-realmax) for a price below the
%   intrinsic value and DBL_MAX (realmax) for a price at or above the
%   maximum, NaN for invalid input already; ImpliedNormalVolatility
%   returns -realmax below the intrinsic value and realmax where the
%   volatility exceeds the largest double. This maps both to NaN and, with
%   'intrinsic' true, also 0, the result for a price equal to the intrinsic
%   value (a volatility that the price does not determine). Other values are
%   kept; the result is a double array of the same size.
%
%   Example:
%     v = ImpliedBlackVolatility([0, 5, 1e-3, 200], 100, 95, 1, 1);
%     tavrix_sentinels_to_nan(v)                     % NaN 0 NaN NaN
%     tavrix_sentinels_to_nan(v, 'intrinsic', true)  % NaN NaN NaN NaN
%
%   See also ImpliedBlackVolatility, ImpliedBlackScholesMertonVolatility,
%   ImpliedNormalVolatility, tav_rix.
  if nargin ~= 1 && nargin ~= 3
    error('tavrix:argumentCount', ...
          'tavrix_sentinels_to_nan: called with %d arguments; it takes (volatility) or (volatility, ''intrinsic'', true)', ...
          nargin);
  end
  if ~(isnumeric(volatility) || islogical(volatility)) || ~isreal(volatility) || issparse(volatility)
    error('tavrix:argumentType', ...
          'tavrix_sentinels_to_nan: argument 1 (volatility) is of class %s; it must be a real array', ...
          class(volatility));
  end
  intrinsic = false;
  if nargin == 3
    if ~ischar(varargin{1}) || ~strcmpi(varargin{1}, 'intrinsic')
      error('tavrix:argumentType', 'tavrix_sentinels_to_nan: argument 2 must be ''intrinsic''');
    end
    intrinsic = varargin{2};
    if ~(islogical(intrinsic) || isnumeric(intrinsic)) || ~isscalar(intrinsic) || ~isreal(intrinsic)
      error('tavrix:argumentType', 'tavrix_sentinels_to_nan: argument 3 (intrinsic) must be true or false');
    end
  end
  volatility = double(volatility);
  failed = volatility == realmax | volatility == -realmax;
  if intrinsic
    failed = failed | volatility == 0;
  end
  volatility(failed) = NaN;
end

%!assert (tavrix_sentinels_to_nan ([-realmax, 0, 0.25, realmax, NaN]), [NaN, 0, 0.25, NaN, NaN])
%!assert (tavrix_sentinels_to_nan ([-realmax, 0, 0.25; realmax, NaN, -0], 'intrinsic', true), [NaN, NaN, 0.25; NaN, NaN, NaN])
%!assert (tavrix_sentinels_to_nan (zeros (2, 0, 3)), zeros (2, 0, 3))
%!assert (class (tavrix_sentinels_to_nan (single ([1, 2]))), 'double')
%!test
%! v = ImpliedBlackVolatility ([0, 5, 1e-3, 200], 100, 95, 1, 1);
%! assert (v, [-realmax, 0, -realmax, realmax])
%! assert (tavrix_sentinels_to_nan (v), [NaN, 0, NaN, NaN])
%! assert (tavrix_sentinels_to_nan (v, 'intrinsic', true), [NaN, NaN, NaN, NaN])
%!error id=tavrix:argumentCount tavrix_sentinels_to_nan ()
%!error id=tavrix:argumentCount tavrix_sentinels_to_nan (1, 'intrinsic')
%!error id=tavrix:argumentType tavrix_sentinels_to_nan ({1})
%!error id=tavrix:argumentType tavrix_sentinels_to_nan (1i)
%!error id=tavrix:argumentType tavrix_sentinels_to_nan (1, 'strike', true)
